# The documents a release carries beside README.md and CHANGELOG.md, as paths from the top of
# the source tree; the archive and the install prefix keep them at the same paths, so the
# README's links and the folders the tools' messages name ("see docs/statuses.md") resolve.
set(FEE_SHIPPED_DOCS
    README.md
    CHANGELOG.md
    docs/architecture.md
    docs/bench-api.md
    docs/capture.md
    docs/console.png
    docs/message-box.png
    docs/statuses.md
    docs/tools.md
    sim/controller/README.md
    sim/reader/README.md)
