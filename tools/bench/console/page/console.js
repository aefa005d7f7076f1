// The bench console: everything it shows comes from the JSON API of the program that serves
// it, and every button calls that API. Live through the /api/events stream.
"use strict";

const kMaxFrames = 500;
const view = { frames: new Map(), expanded: new Set(), drawPending: false, controller: null,
  reader: null, shownCard: null };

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

// A button's action; its failure is shown, never thrown away.
function act(promise, done) {
  promise.then(() => say(done || "", false)).catch((e) => say(e.message, true));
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

function fieldText(fields) {
  return fields.map((f) => f.name + "=" + valueText(f.value)).join("  ");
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

function frameRows(f) {
  if (f.direction === "note") {
    const tr = el("tr", { className: "note" }, el("td", {}, timeText(f.at_us)), el("td", {}, "note"),
      el("td", { colSpan: 5 }, f.text));
    tr.dataset.seq = f.seq;
    return [tr];
  }
  const bad = !f.ok;
  const tr = el("tr", { className: "frame " + f.direction + (bad ? " bad" : "") },
    el("td", {}, timeText(f.at_us)),
    el("td", { className: "dir" }, f.direction === "request" ? "→ req" : "← rep"),
    el("td", {}, f.command ? f.command.name + " (" + f.command.code + ")" : f.kind),
    el("td", { className: "mono fields" }, fieldText(f.fields) + (f.note ? "  (" + f.note + ")" : "")),
    el("td", {}, checksText(f.checks)),
    el("td", { className: "verdict " + (bad ? "fail" : "ok") },
      f.verdict + (f.rejected ? ": " + f.rejected : "")),
    el("td", {}, f.reply_ms === null || f.reply_ms === undefined ? "" : f.reply_ms.toFixed(2) + " ms"));
  tr.dataset.seq = f.seq;
  const hex = el("tr", { className: "hex", hidden: !view.expanded.has(f.seq) },
    el("td", { colSpan: 7 }, f.length + " bytes: " + f.hex));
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

function showController(c) {
  view.controller = c;
  const dl = document.getElementById("controller-summary");
  dl.replaceChildren();
  const items = [
    ["records", c.counters.records], ["fee total", fee(c.counters.fee_total_cents)],
    ["list entries", c.counters.list_entries], ["clock", c.clock.text + " (day " + c.clock.weekday + ")"],
    ["date", c.date], ["rate", c.rate],
    ["flash", c.counters.records + " records, " + c.counters.list_entries + " list entries"],
    ["initialised", c.settings.initialised ? "yes" : "no"],
  ];
  for (const [k, v] of items) {
    dl.append(el("dt", {}, k), el("dd", {}, v));
  }
  document.getElementById("fault-plan").textContent =
    "standing: " + c.faults.standing + (c.faults.once ? "; next reply: " + c.faults.once : "");
  const body = document.querySelector("#records tbody");
  body.replaceChildren(...[...c.records].reverse().map((r) => el("tr", { title: r.hex },
    el("td", {}, r.index), el("td", { className: "mono" }, r.serial), el("td", {}, r.time),
    el("td", {}, fee(r.fee_cents)), el("td", {}, r.lane), el("td", {}, r.kind))));
  document.getElementById("records-note").textContent = c.records_total > c.records.length
    ? "the newest " + c.records.length + " of " + c.records_total : c.records_total + " in all";
  document.getElementById("list").replaceChildren(...c.list.map((e) => el("span", {}, e)));
}

function fault(text) {
  act(api("POST", "/api/controller/fault", { fault: text, once: true }), "next reply: " + text);
}

// ---- reader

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
  const list = document.getElementById("cards");
  list.replaceChildren(...r.cards.map((card) => {
    const onField = card.name === r.field;
    const place = el("button", { className: "place", disabled: onField || !card.size }, "Place card");
    place.dataset.card = card.name;
    place.addEventListener("click", () => act(api("POST", "/api/reader/field", { card: card.name }),
      card.name + " is on the field"));
    const show = el("a", {}, card.name);
    show.addEventListener("click", () => showCard(card.name));
    const li = el("li", { className: onField ? "on-field" : "" }, show,
      el("span", { className: "muted" }, card.size ? card.size + " UID " + card.uid : "not a card image"),
      place);
    li.dataset.card = card.name;
    return li;
  }));
  const calls = document.querySelector("#calls tbody");
  calls.replaceChildren(...[...r.calls].reverse().map((c) => el("tr", { title: "process " + c.pid },
    el("td", {}, c.time.slice(11, 23)),
    el("td", {}, c.call, c.data ? el("div", { className: "mono data" }, c.data) : null),
    el("td", { className: "mono" }, Object.entries(c.args).map(([k, v]) => k + "=" + v).join(" ")),
    el("td", { className: (c.call === "open_reader" ? c.status >= 0 : c.status === 0) ? "ok" : "fail" },
      c.status))));
  const wanted = view.shownCard || r.field;
  if (wanted) {
    showCard(wanted);
  }
}

function sectorBox(s) {
  const box = el("div", { className: "sector" + (s.trailer.valid ? "" : " blocked") });
  box.append(el("div", {}, el("b", {}, "sector " + s.sector), " ",
    el("span", { className: "mono" }, "key A " + s.trailer.key_a + "  access " + s.trailer.access +
      "  key B " + s.trailer.key_b)));
  for (const b of s.blocks) {
    box.append(el("div", { className: "block" + (b.trailer ? " trailer" : "") },
      String(b.block).padStart(3, " ") + "  " + b.hex));
  }
  const words = s.trailer.valid ? s.trailer.words : ["access bits fail their check: the sector is blocked"];
  for (const w of words) {
    box.append(el("div", { className: "words" }, w));
  }
  return box;
}

async function showCard(name) {
  try {
    const card = await api("GET", "/api/cards/" + encodeURIComponent(name));
    view.shownCard = name;
    document.getElementById("sectors-card").textContent =
      card.name + ": " + card.size + ", UID " + card.uid + (card.uid_check_ok ? "" : " (bad check byte)");
    document.getElementById("sectors").replaceChildren(...card.sectors.map(sectorBox));
  } catch (e) {
    view.shownCard = null;
    document.getElementById("sectors-card").textContent = name + ": " + e.message;
    document.getElementById("sectors").replaceChildren();
  }
}

// ---- wiring

async function loadAll() {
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
  for (const id of ["btn-silence-once", "btn-bad-s-once"]) {
    const b = document.getElementById(id);
    b.addEventListener("click", () => fault(b.dataset.fault));
  }
  document.getElementById("btn-cut-once").addEventListener("click",
    () => fault("cut:" + document.getElementById("cut-bytes").value));
  document.getElementById("btn-slow-once").addEventListener("click",
    () => fault("slow:" + document.getElementById("slow-ms").value));
  document.getElementById("btn-standing").addEventListener("click", () => {
    const text = document.getElementById("standing-fault").value.trim();
    act(api("POST", "/api/controller/fault", { fault: text, once: false }), "standing fault: " + text);
  });
  document.getElementById("btn-clear-faults").addEventListener("click",
    () => act(api("POST", "/api/controller/clear", {}), "faults cleared"));
  document.getElementById("btn-reset").addEventListener("click",
    () => act(api("POST", "/api/controller/reset", {}), "controller reset"));
  document.getElementById("btn-plug").addEventListener("click", () => {
    const plugged = !(view.reader && view.reader.plugged);
    act(api("POST", "/api/reader/plug", { plugged }), plugged ? "reader plugged in" : "reader unplugged");
  });
  document.getElementById("btn-take-off").addEventListener("click",
    () => act(api("POST", "/api/reader/field", { card: null }), "card taken off"));
  document.getElementById("btn-new-card").addEventListener("click", () => {
    const body = { name: document.getElementById("new-card-name").value.trim(),
      size: document.getElementById("new-card-size").value };
    const uid = document.getElementById("new-card-uid").value.trim();
    if (uid) {
      body.uid = uid;
    }
    act(api("POST", "/api/cards", body).then((card) => showCard(card.name)), "card " + body.name + " made");
  });
}

wire();
connect();
