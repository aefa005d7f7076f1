"""The documents of an unpacked release: every relative link of every shipped Markdown file
leads to a file (or folder) inside the release, and to a heading there when it names one; and
every document a shipped file names by path ("see docs/statuses.md" in a tool's or a library's
message) is in the release.

    problems = link_problems(root)      # ["README.md: link docs/x.md: no such file", ...]
    problems = named_doc_problems(root, doc_root)

Both return a list of sentences, empty when everything resolves.
"""
import os
import re

# Inline links and images, [text](target "title"), and reference definitions, [id]: target.
INLINE_LINK = re.compile(r"!?\[[^\]]*\]\(\s*<?([^)\s>]+)>?(?:\s+\"[^\"]*\")?\s*\)")
REFERENCE = re.compile(r"^\s{0,3}\[[^\]]+\]:\s*<?(\S+?)>?(?:\s+.*)?$", re.M)
FENCE = re.compile(r"^(```|~~~).*?^\1[^\n]*$", re.M | re.S)
CODE_SPAN = re.compile(r"(`+)(?:(?!\1).)+?\1", re.S)
HEADING = re.compile(r"^#{1,6}\s+(.*?)\s*#*\s*$", re.M)
# A path to a document, as a message or a page names one.
NAMED_DOC = re.compile(rb"(?<![\w./-])((?:docs|sim)/[\w./-]*\w\.md)")


def files_under(root):
    found = []
    for dirpath, _, names in os.walk(root):
        for name in names:
            found.append(os.path.relpath(os.path.join(dirpath, name), root).replace(os.sep, "/"))
    return sorted(found)


def prose(text):
    """The text without its code: a bracket in a code sample is no link."""
    return CODE_SPAN.sub("", FENCE.sub("", text))


def anchor(heading):
    """The fragment a heading is reached by, as the common Markdown renderers make it."""
    text = re.sub(r"[`*_]|\[([^\]]*)\]\([^)]*\)", r"\1", heading).strip().lower()
    return re.sub(r"[^\w\- ]", "", text).replace(" ", "-")


def anchors(path):
    with open(path, encoding="utf-8") as f:
        return {anchor(h) for h in HEADING.findall(FENCE.sub("", f.read()))}


def links(text):
    body = prose(text)
    return INLINE_LINK.findall(body) + REFERENCE.findall(body)


def link_problems(root):
    problems = []
    for name in files_under(root):
        if not name.endswith(".md"):
            continue
        with open(os.path.join(root, name), encoding="utf-8") as f:
            text = f.read()
        for target in links(text):
            if re.match(r"^[a-z][a-z0-9+.-]*:", target, re.I):  # http:, mailto: and the like
                continue
            where, _, fragment = target.partition("#")
            page = os.path.join(root, name)
            path = os.path.normpath(os.path.join(os.path.dirname(page), where) if where else page)
            if not (path == os.path.normpath(root) or path.startswith(os.path.normpath(root) +
                                                                       os.sep)):
                problems.append(f"{name}: link {target}: outside the release")
            elif not os.path.exists(path):
                problems.append(f"{name}: link {target}: no such file in the release")
            elif fragment and path.endswith(".md") and fragment not in anchors(path):
                problems.append(f"{name}: link {target}: no heading #{fragment} there")
    return problems


def named_doc_problems(root, doc_root=None):
    """Every path to a document that a file under root names, looked up under doc_root (the
    release's top, or the folder the documents are installed in)."""
    doc_root = doc_root or root
    named = {}
    for name in files_under(root):
        with open(os.path.join(root, name), "rb") as f:
            for found in set(NAMED_DOC.findall(f.read())):
                named.setdefault(found.decode(), []).append(name)
    return [f"{doc} is named by {', '.join(sorted(by))} but not shipped"
            for doc, by in sorted(named.items()) if not os.path.isfile(os.path.join(doc_root, doc))]
