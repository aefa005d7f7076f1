// The bench console: everything it shows comes from the JSON API of the program that serves
// it, and every button calls that API. Live through the /api/events stream.
"use strict";

const kMaxFrames = 500;
const view = { frames: new Map(), expanded: new Set(), drawPending: false, controller: null,
  reader: null, shownCard: null, banner: null, bannerSeen: false, faultMenu: { controller: [], reader: [] } };
// Blocks a host wrote within this long are marked in the card on the field.
const kWrittenMarkMs = 120000;

function el(tag, props, ...children) {
  const node = document.createElement(tag);
  Object.assign(node, props || {});
  for (const child of children) {
    if (child !== null && child !== undefined) {
      node.append(child instanceof Node ? child : String(child));
    }
  }
  return node;
}

function say(text, isError) {
  const box = document.getElementById("message");
  box.textContent = text;
  box.className = isError ? "error" : "";
  view.banner = null;
}

async function api(method, path, body) {
  const init = { method, headers: {} };
  if (body !== undefined) {
    init.headers["Content-Type"] = "application/json";
    init.body = JSON.stringify(body);
  }
  const res = await fetch(path, init);
  const data = await res.json();
  if (!res.ok) {
    throw new Error(data.error || res.statusText);
  }
  return data;
}

// A button's action; its failure is shown, never thrown away. A banner for a one-shot fault
// (banner "controller" or "reader") goes once the fault is used up.
function act(promise, done, banner) {
  promise.then(() => {
    say(done || "", false);
    view.banner = banner || null;
    view.bannerSeen = planned(view.banner);
  }).catch((e) => say(e.message, true));
}

// Whether the state last shown holds a one-shot fault of this kind.
function planned(kind) {
  if (kind === "controller") {
    return Boolean(view.controller && view.controller.faults.once);
  }
  return kind === "reader" && Boolean(view.reader && (view.reader.faults || []).length);
}

// Whether the one-shot fault the banner announced is used up: the state must first show it
// planned (before the button's answer came, or since), as a snapshot sent before the plan was
// made and still on its way when the answer came shows none and says nothing of it.
function bannerUsedUp(kind, planned) {
  if (view.banner !== kind) {
    return false;
  }
  if (planned) {
    view.bannerSeen = true;
  }
  return !planned && view.bannerSeen;
}

// ---- frames

// A long list shows its first entries; the frame's bytes show the rest.
const kListShown = 6;

function valueText(value) {
  if (!Array.isArray(value)) {
    return String(value);
  }
  const shown = value.slice(0, kListShown).join(", ");
  return "[" + shown + (value.length > kListShown ? ", … " + (value.length - kListShown) + " more" : "") + "]";
}

// A reply whose one byte the library does not look at is the controller's status.
function fieldText(f) {
  const only = f.fields.length === 1 ? f.fields[0] : null;
  if (f.direction === "reply" && only && only.name === "bytes" && /^[0-9A-F]{2}$/.test(only.value)) {
    return only.value === "00" ? "status ok" : "status 0x" + only.value;
  }
  return f.fields.map((x) => x.name + "=" + valueText(x.value)).join("  ");
}

function checksText(checks) {
  if (!checks) {
    return el("span", { className: "muted" }, "—");
  }
  const span = el("span");
  for (const key of ["x", "s", "end"]) {
    const c = checks[key];
    span.append(el("span", { className: c.ok ? "ok" : "fail",
      title: key + ": expected " + c.expected + ", found " + c.found }, c.ok ? "✓ " : "✗ "));
  }
  return span;
}

function timeText(us) {
  const d = new Date(us / 1000);
  return d.toTimeString().slice(0, 8) + "." + String(d.getMilliseconds()).padStart(3, "0");
}

// Where the host's checks look in a whole frame: the addressee, the command, then X, S and the
// end marker as its last three bytes.
const kHostAddress = "0xFF";

function requestBefore(seq) {
  for (let s = seq - 1; s > 0 && s > seq - 50; --s) {
    const r = view.frames.get(s);
    if (r && r.direction === "request") {
      return r;
    }
  }
  return null;
}

// Byte index -> the value the host expected there, for the checks this frame fails.
function badBytes(f) {
  const bad = new Map();
  if (f.kind !== "frame") {
    return bad;
  }
  const last = f.length - 1;
  const places = { x: last - 2, s: last - 1, end: last };
  for (const key of Object.keys(places)) {
    const c = f.checks && f.checks[key];
    if (c && !c.ok) {
      bad.set(places[key], c.expected);
    }
  }
  if (f.direction === "reply" && f.verdict === "wrong addressee") {
    bad.set(4, kHostAddress);
  }
  const request = f.direction === "reply" && f.verdict === "wrong command" ? requestBefore(f.seq) : null;
  if (request && request.command) {
    bad.set(6, request.command.code);
  }
  return bad;
}

function hexCell(f) {
  const td = el("td", { colSpan: 7 }, f.length + " bytes: ");
  const bad = badBytes(f);
  f.hex.split(" ").forEach((b, i) => {
    td.append(el("span", { className: "byte" + (bad.has(i) ? " bad" : "") }, b));
    if (bad.has(i)) {
      td.append(el("span", { className: "expected" }, "expected " + bad.get(i).slice(2)));
    }
  });
  return td;
}

function frameRows(f) {
  if (f.direction === "note") {
    const tr = el("tr", { className: "note" }, el("td", { className: "time" }, timeText(f.at_us)),
      el("td", { className: "dir" }, "note"),
      el("td", { colSpan: 5 }, f.text));
    tr.dataset.seq = f.seq;
    return [tr];
  }
  // A reply can pass its checks and still mislead the host: it came after the host gave up, or
  // it answers an earlier request.
  const warnings = f.warnings || [];
  const bad = !f.ok || warnings.length > 0;
  const tr = el("tr", { className: "frame " + f.direction + (bad ? " bad" : "") },
    el("td", { className: "time" }, timeText(f.at_us)),
    el("td", { className: "dir" }, f.direction === "request" ? "→ req" : f.kind === "no-reply" ? "← none" : "← rep"),
    el("td", {}, f.command ? f.command.name : f.kind,
      f.command ? el("span", { className: "code" }, " (" + f.command.code + ")") : null),
    el("td", { className: "mono fields" }, fieldText(f) + (f.note ? "  (" + f.note + ")" : "")),
    el("td", { className: "checks" }, checksText(f.checks)),
    el("td", { className: "verdict " + (f.ok ? "ok" : "fail") },
      f.verdict + (f.rejected ? ": " + f.rejected : ""),
      ...warnings.map((w) => el("div", { className: "late" }, w))),
    el("td", { className: "reply" }, f.reply_ms === null || f.reply_ms === undefined ? "" : f.reply_ms.toFixed(2) + " ms"));
  tr.dataset.seq = f.seq;
  const hex = el("tr", { className: "hex", hidden: !view.expanded.has(f.seq) }, hexCell(f));
  tr.addEventListener("click", () => {
    hex.hidden = !hex.hidden;
    if (hex.hidden) {
      view.expanded.delete(f.seq);
    } else {
      view.expanded.add(f.seq);
    }
  });
  return [tr, hex];
}

// Frames by number; the table is drawn again, newest first, shortly after each change, so
// frames that come by the stream and by a fetch in any order show once and in order.
function addFrames(list) {
  for (const f of list) {
    view.frames.set(f.seq, f);
  }
  const seqs = [...view.frames.keys()].sort((a, b) => b - a);
  for (const seq of seqs.slice(kMaxFrames)) {
    view.frames.delete(seq);
  }
  if (!view.drawPending) {
    view.drawPending = true;
    setTimeout(drawFrames, 30);
  }
}

function drawFrames() {
  view.drawPending = false;
  const seqs = [...view.frames.keys()].sort((a, b) => b - a);
  const rows = [];
  for (const seq of seqs) {
    rows.push(...frameRows(view.frames.get(seq)));
  }
  document.querySelector("#frames tbody").replaceChildren(...rows);
}

// ---- controller

function fee(cents) { return (cents / 100).toFixed(2); }

function count(n, one, many) { return n + " " + (n === 1 ? one : many); }

// Shown only while the controller replays a capture.
function showReplay(r) {
  const box = document.getElementById("replay");
  box.hidden = !r;
  if (!r) {
    return;
  }
  document.getElementById("replay-capture").textContent =
    r.capture + " (timing " + r.timing + ", unmatched: " + r.unmatched_policy + ")";
  const items = [
    ["position", r.position === null ? "not started" : "exchange " + r.position + " of " +
      r.exchanges + ", recorded at " + r.position_time + " s"],
    ["replayed", r.replayed], ["left", r.left], ["unmatched", r.unmatched],
  ];
  document.getElementById("replay-summary").replaceChildren(
    ...items.flatMap(([k, v]) => [el("dt", {}, k), el("dd", {}, v)]));
  document.querySelector("#replay-unmatched tbody").replaceChildren(
    ...[...r.recent_unmatched].reverse().map((u) => el("tr", {},
      el("td", { className: "mono" }, u.request),
      el("td", { className: "mono" }, u.nearest === null ? "none recorded"
        : "exchange " + u.nearest.exchange + ": " + u.nearest.request),
      el("td", {}, u.used_up ? "its recorded replies are used" : u.nearest === null ? ""
        : "byte " + u.nearest.differs_at))));
}

function showController(c) {
  view.controller = c;
  showReplay(c.replay);
  const dl = document.getElementById("controller-summary");
  dl.replaceChildren();
  const items = [
    ["records", c.counters.records], ["fee total", fee(c.counters.fee_total_cents)],
    ["list entries", c.counters.list_entries], ["clock", c.clock.text + " (day " + c.clock.weekday + ")"],
    ["date", c.date], ["rate", c.rate],
    ["flash", count(c.counters.records, "record", "records") + ", " +
      count(c.counters.list_entries, "list entry", "list entries")],
    ["initialised", c.settings.initialised ? "yes" : "no"],
  ];
  for (const [k, v] of items) {
    dl.append(el("dt", {}, k), el("dd", {}, v));
  }
  document.getElementById("fault-plan").textContent =
    "standing: " + c.faults.standing + (c.faults.once ? "; next reply: " + c.faults.once : "");
  if (bannerUsedUp("controller", Boolean(c.faults.once))) {
    say("", false);  // the one-shot fault the banner announced is used up
  }
  const body = document.querySelector("#records tbody");
  body.replaceChildren(...[...c.records].reverse().map((r) => el("tr", { title: r.hex },
    el("td", {}, r.index), el("td", { className: "mono" }, r.serial), el("td", {}, r.time),
    el("td", {}, fee(r.fee_cents)), el("td", {}, r.lane), el("td", {}, r.kind))));
  document.getElementById("records-note").textContent = c.records_total > c.records.length
    ? "the newest " + c.records.length + " of " + c.records_total : c.records_total + " in all";
  document.getElementById("list").replaceChildren(...c.list.map((e) => el("span", {}, e)));
}

function fault(text, once) {
  act(api("POST", "/api/controller/fault", { fault: text, once }),
    (once ? "next reply: " : "every reply: ") + text, once ? "controller" : null);
}

function chosenFault() {
  const choice = view.faultMenu.controller.find((f) => f.name === document.getElementById("fault-kind").value);
  const number = document.getElementById("fault-number");
  if (!choice || !choice.takes_number || (!choice.needs_number && number.value === "")) {
    return choice ? choice.name : "";
  }
  return choice.name + ":" + number.value;
}

function showFaultChoice() {
  const choice = view.faultMenu.controller.find((f) => f.name === document.getElementById("fault-kind").value);
  const number = document.getElementById("fault-number");
  document.getElementById("fault-number-label").hidden = !(choice && choice.takes_number);
  if (choice && choice.takes_number) {
    number.min = choice.min;
    number.max = choice.max;
    number.value = Math.min(Math.max(Number(number.value) || choice.default, choice.min), choice.max);
    document.getElementById("fault-range").textContent = choice.min + " to " + choice.max +
      (choice.needs_number ? "" : ", default " + choice.default);
  } else {
    document.getElementById("fault-range").textContent = "";
  }
}

async function loadFaultMenu() {
  view.faultMenu = await api("GET", "/api/faults");
  const kind = document.getElementById("fault-kind");
  kind.replaceChildren(...view.faultMenu.controller.map((f) => el("option", { value: f.name },
    f.name + (f.takes_number ? (f.needs_number ? ":N" : "[:N]") : ""))));
  kind.value = "cut";
  showFaultChoice();
  const readerFault = document.getElementById("reader-fault");
  readerFault.replaceChildren(...view.faultMenu.reader.map((f) =>
    el("option", { value: f.name, title: f.words }, f.name)));
  showReaderFaultChoice();
}

function showReaderFaultChoice() {
  const name = document.getElementById("reader-fault").value;
  const choice = view.faultMenu.reader.find((f) => f.name === name);
  document.getElementById("reader-fault-words").textContent = choice ? choice.words : "";
}

// ---- reader

// Not connected (4) is what every host's call meets first: it closes before it opens.
const kNotConnected = 4;

function callOk(c) {
  return c.call === "open_reader" ? c.status >= 0 : c.status === 0;
}

function statusCell(c) {
  if (c.call === "close_reader" && c.status === kNotConnected) {
    return el("td", { className: "status muted", title: "nothing was open: closed before opening, as expected" },
      c.status + " (none open)");
  }
  return el("td", { className: "status " + (callOk(c) ? "ok" : "fail") }, c.status);
}

function downloadCard(name) {
  act(fetch("/api/cards/" + encodeURIComponent(name) + "/image").then(async (res) => {
    if (!res.ok) {
      throw new Error((await res.json()).error || res.statusText);
    }
    const link = el("a", { href: URL.createObjectURL(await res.blob()), download: name });
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
  }), name + " downloaded");
}

function cardItem(card, r) {
  const onField = card.name === r.field;
  const place = el("button", { className: "place", disabled: onField || !card.size }, "Place card");
  place.dataset.card = card.name;
  place.addEventListener("click", () => act(api("POST", "/api/reader/field", { card: card.name }),
    card.name + " is on the field"));
  const download = el("button", { className: "download", disabled: !card.size }, "Download");
  download.addEventListener("click", () => downloadCard(card.name));
  const show = el("a", {}, card.name);
  show.addEventListener("click", () => showCard(card.name));
  const li = el("li", { className: onField ? "on-field" : "" }, show,
    el("span", { className: "muted" }, card.size ? card.size + " UID " + card.uid : "not a card image"),
    place, download);
  li.dataset.card = card.name;
  return li;
}

function showReader(r) {
  view.reader = r;
  const plugged = document.getElementById("plugged");
  plugged.textContent = r.plugged ? "plugged" : "unplugged";
  plugged.className = "badge" + (r.plugged ? "" : " off");
  const plug = document.getElementById("btn-plug");
  plug.textContent = r.plugged ? "Unplug" : "Plug in";
  document.getElementById("field-card").textContent =
    r.field ? "on the field: " + r.field : "field empty";
  document.getElementById("btn-take-off").disabled = !r.field;
  const faults = r.faults || [];
  document.getElementById("reader-fault-plan").textContent = r.faults_refused
    ? "refused: " + r.faults_refused + "; none applied"
    : faults.length ? "planned: " + faults.join(", ") : "none planned";
  if (bannerUsedUp("reader", faults.length > 0)) {
    say("", false);  // the planned reader faults are used up
  }
  document.getElementById("cards").replaceChildren(...r.cards.map((card) => cardItem(card, r)));
  const calls = document.querySelector("#calls tbody");
  calls.replaceChildren(...[...r.calls].reverse().map((c) => el("tr", { title: "process " + c.pid },
    el("td", {}, c.time.slice(11, 23)),
    el("td", {}, c.call, c.data ? el("div", { className: "mono data" }, c.data) : null),
    el("td", { className: "mono" }, Object.entries(c.args).map(([k, v]) => argText(k, v)).join(" ")),
    statusCell(c))));
  const wanted = view.shownCard || r.field;
  if (wanted) {
    showCard(wanted);
  }
}

// Block number -> the time of a host's successful write of it, within kWrittenMarkMs; only
// for the card on the field, which is the card the hosts' calls reach.
function writtenBlocks(name) {
  const written = new Map();
  const r = view.reader;
  if (!r || name !== r.field) {
    return written;
  }
  const since = Date.now() - kWrittenMarkMs;
  for (const c of r.calls) {
    if (c.call === "write_block" && c.status === 0 && Date.parse(c.time) >= since) {
      written.set(c.args.block, c.time.slice(11, 19));
    }
  }
  return written;
}

// The reader hands a card's serial over as one 32-bit number whose least significant byte is
// the card's first: shown as the card's bytes, it reads as the card's UID does.
function argText(name, value) {
  if (name !== "serial") {
    return name + "=" + value;
  }
  const bytes = [0, 8, 16, 24].map((shift) =>
    ((value >>> shift) & 0xff).toString(16).toUpperCase().padStart(2, "0"));
  return name + "=" + bytes.join(" ");
}

function blockRow(b, written) {
  const when = written.get(b.block);
  const row = el("div", { className: "block" + (b.trailer ? " trailer" : "") + (when ? " written" : ""),
    title: when ? "written by a host at " + when + " UTC" : "click to edit" },
  el("span", { className: "bytes" }, String(b.block).padStart(3, " ") + "  " + b.hex),
  when ? el("span", { className: "mark" }, "host wrote " + when) : null);
  row.dataset.block = b.block;
  row.addEventListener("click", () => {
    document.getElementById("edit-block").value = b.block;
    document.getElementById("edit-block-hex").value = b.hex;
  });
  return row;
}

function sectorBox(s, written) {
  const box = el("div", { className: "sector" + (s.trailer.valid ? "" : " blocked") });
  box.dataset.sector = s.sector;
  box.append(el("div", { className: "head" }, el("b", {}, "sector " + s.sector),
    el("span", { className: "mono" }, "key A " + s.trailer.key_a + " · access " + s.trailer.access +
      " · key B " + s.trailer.key_b)));
  for (const b of s.blocks) {
    box.append(blockRow(b, written));
  }
  const words = s.trailer.valid ? s.trailer.words : ["access bits fail their check: the sector is blocked"];
  for (const w of words) {
    box.append(el("div", { className: "words" }, w));
  }
  return box;
}

function drawCard(card) {
  if (card.name !== view.shownCard) {
    return;  // an answer for a card asked for earlier
  }
  document.getElementById("sectors-card").textContent =
    card.name + ": " + card.size + ", UID " + card.uid + (card.uid_check_ok ? "" : " (bad check byte)");
  document.getElementById("card-edit").hidden = false;
  document.getElementById("edit-block").max = card.size === "4K" ? 255 : 63;
  document.getElementById("edit-sector").max = card.size === "4K" ? 39 : 15;
  const written = writtenBlocks(card.name);
  document.getElementById("sectors").replaceChildren(...card.sectors.map((s) => sectorBox(s, written)));
}

async function showCard(name) {
  view.shownCard = name;
  try {
    drawCard(await api("GET", "/api/cards/" + encodeURIComponent(name)));
  } catch (e) {
    if (name !== view.shownCard) {
      return;
    }
    view.shownCard = null;
    document.getElementById("sectors-card").textContent = name + ": " + e.message;
    document.getElementById("card-edit").hidden = true;
    document.getElementById("sectors").replaceChildren();
  }
}

function cardPath(name, what) {
  return "/api/cards/" + encodeURIComponent(name) + "/" + what;
}

function writeBlock() {
  const name = view.shownCard;
  const block = Number(document.getElementById("edit-block").value);
  act(api("POST", cardPath(name, "block"), { block, hex: document.getElementById("edit-block-hex").value })
    .then(drawCard), name + " block " + block + " written");
}

function setKeys() {
  const name = view.shownCard;
  const body = { sector: Number(document.getElementById("edit-sector").value) };
  for (const [field, id] of [["key_a", "edit-key-a"], ["key_b", "edit-key-b"]]) {
    const text = document.getElementById(id).value.trim();
    if (text) {
      body[field] = text;
    }
  }
  act(api("POST", cardPath(name, "keys"), body).then(drawCard),
    name + " sector " + body.sector + ": keys set");
}

function hexOf(buffer) {
  return [...new Uint8Array(buffer)].map((b) => b.toString(16).padStart(2, "0").toUpperCase()).join(" ");
}

function uploadCard() {
  const file = document.getElementById("upload-file").files[0];
  if (!file) {
    say("choose a card image file first", true);
    return;
  }
  const name = document.getElementById("upload-name").value.trim() || file.name;
  const replace = document.getElementById("upload-replace").checked;
  act(file.arrayBuffer().then((buffer) => api("POST", cardPath(name, "image"), { hex: hexOf(buffer), replace }))
    .then((card) => {
      document.getElementById("upload-file").value = "";
      document.getElementById("upload-name").value = "";
      return showCard(card.name);
    }), "card " + name + " uploaded");
}

// ---- wiring

async function loadAll() {
  if (!view.faultMenu.controller.length) {
    await loadFaultMenu();
  }
  const state = await api("GET", "/api/state");
  document.getElementById("line").textContent = "controller on " + state.line +
    (state.link ? " (" + state.link + ")" : "");
  showController(state.controller);
  if (state.reader) {
    showReader(state.reader);
  }
  const frames = await api("GET", "/api/frames?limit=" + kMaxFrames);
  addFrames(frames.frames);
}

function connect() {
  const live = document.getElementById("live");
  const source = new EventSource("/api/events");
  source.addEventListener("open", () => {
    live.textContent = "live";
    live.className = "badge";
    loadAll().catch((e) => say(e.message, true));
  });
  source.addEventListener("error", () => {
    live.textContent = "reconnecting";
    live.className = "badge off";
  });
  source.addEventListener("frame", (e) => addFrames([JSON.parse(e.data)]));
  source.addEventListener("controller", (e) => showController(JSON.parse(e.data)));
  source.addEventListener("reader", (e) => showReader(JSON.parse(e.data)));
  source.addEventListener("resync", () => loadAll().catch((e) => say(e.message, true)));
}

function wire() {
  const on = (id, handler) => document.getElementById(id).addEventListener("click", handler);
  for (const id of ["btn-silence-once", "btn-bad-s-once"]) {
    on(id, () => fault(document.getElementById(id).dataset.fault, true));
  }
  document.getElementById("fault-kind").addEventListener("change", showFaultChoice);
  document.getElementById("reader-fault").addEventListener("change", showReaderFaultChoice);
  on("btn-fault-once", () => fault(chosenFault(), true));
  on("btn-fault-standing", () => fault(chosenFault(), false));
  on("btn-clear-faults", () => act(api("POST", "/api/controller/clear", {}), "faults cleared"));
  on("btn-reset", () => act(api("POST", "/api/controller/reset", {}), "controller reset"));
  on("btn-plug", () => {
    const plugged = !(view.reader && view.reader.plugged);
    act(api("POST", "/api/reader/plug", { plugged }), plugged ? "reader plugged in" : "reader unplugged");
  });
  on("btn-take-off", () => act(api("POST", "/api/reader/field", { card: null }), "card taken off"));
  on("btn-reader-fault", () => {
    const name = document.getElementById("reader-fault").value;
    const choice = view.faultMenu.reader.find((f) => f.name === name);
    act(api("POST", "/api/reader/fault", { fault: name }), "reader: " + (choice ? choice.words : name), "reader");
  });
  on("btn-clear-reader-faults", () => act(api("POST", "/api/reader/clear-faults", {}), "reader faults cleared"));
  on("btn-new-card", () => {
    const nameBox = document.getElementById("new-card-name");
    const uidBox = document.getElementById("new-card-uid");
    const body = { name: nameBox.value.trim(), size: document.getElementById("new-card-size").value };
    if (uidBox.value.trim()) {
      body.uid = uidBox.value.trim();
    }
    act(api("POST", "/api/cards", body).then((card) => {
      nameBox.value = "";  // ready for the next card
      uidBox.value = "";
      return showCard(card.name);
    }), "card " + body.name + " made");
  });
  on("btn-upload", uploadCard);
  on("btn-write-block", writeBlock);
  on("btn-set-keys", setKeys);
}

wire();
connect();
