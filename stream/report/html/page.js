"use strict";
// Draws the report embedded in this page: the tape's timeline by lanes, the
// frames to check, and one entry's details. The overview aggregates frames into
// one bin per pixel; zooming in draws the frames of the visible range.
(function () {
  const report = JSON.parse(document.getElementById("tessivox-report").textContent);
  const entries = report.frame_list || [];
  const frames = entries.filter((e) => e.status !== "junk");
  const css = getComputedStyle(document.documentElement);
  const color = (name) => css.getPropertyValue("--" + name).trim() || "#888";
  const rank = { ok: 0, recovered: 1, filled: 2, borrowed: 3, silence: 4, lost: 5, truncated: 6, junk: 7 };
  const total = frames.length ? frames[frames.length - 1].frame + 1 : 0;
  const byFrame = new Map(frames.map((e) => [e.frame, e]));
  const sum = (a) => (Array.isArray(a) ? a.reduce((x, y) => x + (y || 0), 0) : 0);
  const invalidOf = (e) => sum(e.invalid_samples);
  const filledOf = (e) => (e.filled_blocks ? e.filled_blocks.even + e.filled_blocks.odd : 0);
  const missingOf = (e) => (typeof e.missing_blocks === "number" ? e.missing_blocks
    : e.missing_blocks && typeof e.missing_blocks === "object" ? (e.missing_blocks.all ?? sum(Object.values(e.missing_blocks))) : 0);
  const channels = Math.max(0, ...(report.segments || []).map((s) => s.channels || 0));
  const peakOf = (e, c) => (Array.isArray(e.peak_dbfs) ? e.peak_dbfs[c] : null);
  const events = report.events || [];
  // A merge: one lane per capture, where it held the tape frame, was damaged and was chosen.
  const inputs = Array.isArray(report.inputs) ? report.inputs : [];
  const copyOf = (e, i) => (Array.isArray(e.copies) ? e.copies[i] : null);
  const chosenOf = (e, i) => (Array.isArray(e.chosen) ? e.chosen.includes(i) : false);
  const beforeOf = (e, i) => (Array.isArray(e.invalid_samples_by_input) ? e.invalid_samples_by_input[i] || 0 : 0);
  const filledIn = (e, i) => (Array.isArray(e.filled_blocks_by_input) ? e.filled_blocks_by_input[i] || 0 : 0);
  const text = (tag, value, cls) => { const n = document.createElement(tag); n.textContent = value; if (cls) n.className = cls; return n; };

  // Header: input, duration, segments, verdict.
  (function header() {
    const s = report.summary || {};
    const fps = frames.length && frames[0].system === "525/60" ? 30000 / 1001 : 25;
    const seconds = total / fps;
    const clean = entries.every((e) => e.status === "ok" && !invalidOf(e) && !missingOf(e));
    document.getElementById("input").textContent = report.input;
    const verdict = document.getElementById("verdict");
    verdict.textContent = clean ? "clean" : "damaged";
    verdict.className = "verdict " + (clean ? "clean" : "damaged");
    const hms = new Date(seconds * 1000).toISOString().substr(11, 8);
    document.getElementById("facts").textContent = `${report.input_kind || ""}, ${total} frames (${hms}), ` +
      `${(report.segments || []).length} segment(s), ${s.invalid_samples || 0} invalid samples, ` +
      `${events.length} event(s)`;
    const table = document.getElementById("segments");
    const head = document.createElement("tr");
    ["segment", "frames", "system", "rate", "bits", "channels", "drift", "file"].forEach((h) => head.appendChild(text("th", h)));
    table.appendChild(head);
    (report.segments || []).forEach((g) => {
      const row = document.createElement("tr");
      [g.index, `${g.first_frame}-${g.last_frame}`, g.system, g.sample_rate, g.quantization, g.channels,
        g.drift, g.file || "-"].forEach((v) => row.appendChild(text("td", String(v))));
      table.appendChild(row);
    });
    if (inputs.length) {
      const captures = document.getElementById("captures");
      const top = document.createElement("tr");
      ["capture", "file", "tape frames", "invalid samples before", "frames taken"].forEach((h) => top.appendChild(text("th", h)));
      captures.appendChild(top);
      inputs.forEach((name, i) => {
        const row = document.createElement("tr");
        const at = (list) => (Array.isArray(list) && list[i] !== undefined && list[i] !== null ? String(list[i]) : "-");
        [String(i + 1), name, at(s.frames_in_input), at(s.invalid_samples_by_input), at(s.frames_from_input)]
          .forEach((v) => row.appendChild(text("td", v)));
        captures.appendChild(row);
      });
    }
  })();

  // The timeline.
  const canvas = document.querySelector("#timeline canvas");
  const ctx = canvas.getContext("2d");
  const lanes = [["status", 18]];
  inputs.forEach((_, i) => lanes.push([`capture ${i + 1}`, 18]));
  lanes.push(["invalid samples", 22], ["filled blocks", 16], ["missing blocks", 16]);
  for (let c = 0; c < channels; c++) lanes.push([`level ${c + 1}`, 26]);
  lanes.push(["events", 14], ["segments", 10]);
  const labelWidth = 92, axis = 18;
  let view = { from: 0, to: Math.max(1, total) };
  let selected = -1;

  function bins(width) {
    const n = Math.max(1, Math.min(width, view.to - view.from));
    const per = (view.to - view.from) / n;
    const out = Array.from({ length: n }, () => ({ status: -1, name: "", invalid: 0, filled: 0, missing: 0,
      peak: new Array(channels).fill(null), held: new Array(inputs.length).fill(0),
      chosen: new Array(inputs.length).fill(0), before: new Array(inputs.length).fill(0),
      filledIn: new Array(inputs.length).fill(0) }));
    const first = lowerBound(view.from), last = lowerBound(view.to);
    for (let i = first; i < last; i++) {
      const e = frames[i];
      const b = out[Math.min(n - 1, Math.floor((e.frame - view.from) / per))];
      const r = rank[e.status] ?? 4;
      if (r > b.status) { b.status = r; b.name = e.status; }
      b.invalid += invalidOf(e); b.filled += filledOf(e); b.missing += missingOf(e);
      for (let i = 0; i < inputs.length; i++) {
        if (copyOf(e, i) === null || copyOf(e, i) === undefined) continue;
        b.held[i]++; b.chosen[i] += chosenOf(e, i) ? 1 : 0; b.before[i] += beforeOf(e, i); b.filledIn[i] += filledIn(e, i);
      }
      for (let c = 0; c < channels; c++) {
        const p = peakOf(e, c);
        if (p !== null && p !== undefined && (b.peak[c] === null || p > b.peak[c])) b.peak[c] = p;
      }
    }
    return { out, per };
  }
  function lowerBound(frame) {
    let lo = 0, hi = frames.length;
    while (lo < hi) { const mid = (lo + hi) >> 1; if (frames[mid].frame < frame) lo = mid + 1; else hi = mid; }
    return lo;
  }
  function timecodeAt(frame) { const e = byFrame.get(Math.round(frame)); return e && e.timecode ? e.timecode : String(Math.round(frame)); }

  function draw() {
    const ratio = window.devicePixelRatio || 1;
    const width = canvas.clientWidth;
    const height = lanes.reduce((h, l) => h + l[1] + 4, 0) + axis;
    canvas.style.height = height + "px";
    canvas.width = Math.round(width * ratio); canvas.height = Math.round(height * ratio);
    ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
    ctx.clearRect(0, 0, width, height);
    const plot = width - labelWidth;
    const { out, per } = bins(Math.floor(plot));
    const w = plot / out.length;
    const maxInvalid = Math.max(1, ...out.map((b) => b.invalid));
    const maxFilled = Math.max(1, ...out.map((b) => b.filled));
    const maxMissing = Math.max(1, ...out.map((b) => b.missing));
    const maxBefore = Math.max(1, ...out.map((b) => Math.max(0, ...b.before)));
    const placed = [];
    let y = 0;
    ctx.font = "11px system-ui, sans-serif";
    for (const [name, h] of lanes) {
      ctx.fillStyle = color("faint"); ctx.fillText(name, 2, y + h / 2 + 4);
      ctx.fillStyle = "#f3f3f5"; ctx.fillRect(labelWidth, y, plot, h);
      placed.push([name, y, h]);
      out.forEach((b, i) => {
        const x = labelWidth + i * w;
        if (name === "status" && b.status >= 0) { ctx.fillStyle = color(b.name); ctx.fillRect(x, y, Math.max(1, w), h); }
        const bar = (v, max, col) => { if (v > 0) { const bh = Math.max(2, h * Math.log1p(v) / Math.log1p(max)); ctx.fillStyle = color(col); ctx.fillRect(x, y + h - bh, Math.max(1, w), bh); } };
        if (name.startsWith("capture ")) {
          // Held: a strip, blue where the merge took most of a channel block from it; below, its
          // invalid samples in red, or else its filled audio DIF blocks.
          const i = Number(name.slice(8)) - 1;
          if (b.held[i] > 0) {
            ctx.fillStyle = color(b.chosen[i] > 0 ? "chosen" : "copy"); ctx.fillRect(x, y, Math.max(1, w), h);
            if (b.before[i] > 0 || b.filledIn[i] > 0) {
              const bh = b.before[i] > 0 ? Math.max(2, 0.6 * h * Math.log1p(b.before[i]) / Math.log1p(maxBefore)) : 0.3 * h;
              ctx.fillStyle = color(b.before[i] > 0 ? "invalid" : "filled"); ctx.fillRect(x, y + h - bh, Math.max(1, w), bh);
            }
          }
        }
        if (name === "invalid samples") bar(b.invalid, maxInvalid, "invalid");
        if (name === "filled blocks") bar(b.filled, maxFilled, "filled");
        if (name === "missing blocks") bar(b.missing, maxMissing, "missing");
        if (name.startsWith("level ")) {
          const p = b.peak[Number(name.slice(6)) - 1];
          if (p !== null && isFinite(p)) { const bh = h * Math.max(0, (p + 60) / 60); ctx.fillStyle = "#4a78c2"; ctx.fillRect(x, y + h - bh, Math.max(1, w), bh); }
        }
      });
      if (name === "events") {
        ctx.fillStyle = "#333";
        for (const ev of events) {
          if (ev.frame < view.from || ev.frame >= view.to) continue;
          const x = labelWidth + (ev.frame - view.from) / per * w;
          ctx.beginPath(); ctx.moveTo(x, y + 2); ctx.lineTo(x - 4, y + h - 2); ctx.lineTo(x + 4, y + h - 2); ctx.fill();
        }
      }
      if (name === "segments") {
        ctx.fillStyle = "#333";
        for (const g of report.segments || []) {
          if (g.first_frame < view.from || g.first_frame >= view.to) continue;
          ctx.fillRect(labelWidth + (g.first_frame - view.from) / per * w, y, 2, h);
        }
      }
      y += h + 4;
    }
    if (selected >= view.from && selected < view.to) {
      ctx.strokeStyle = "#000"; const x = labelWidth + (selected - view.from) / per * w;
      ctx.beginPath(); ctx.moveTo(x, 0); ctx.lineTo(x, y); ctx.stroke();
    }
    ctx.fillStyle = color("faint");
    for (let t = 0; t <= 4; t++) {
      const frame = view.from + (view.to - view.from) * t / 4;
      const label = timecodeAt(Math.min(frame, view.to - 1));
      const x = labelWidth + plot * t / 4;
      ctx.fillText(label, Math.min(width - ctx.measureText(label).width, Math.max(labelWidth, x - 30)), y + 12);
    }
    document.getElementById("range").textContent = `frames ${Math.round(view.from)}-${Math.round(view.to) - 1}`;
    canvas.dataset.lanes = JSON.stringify({ left: labelWidth, width: plot, lanes: placed });
  }

  function frameAt(clientX) {
    const r = canvas.getBoundingClientRect();
    const x = clientX - r.left - labelWidth;
    return view.from + Math.max(0, Math.min(1, x / (r.width - labelWidth))) * (view.to - view.from);
  }
  function zoom(factor, around) {
    const span = Math.max(8, Math.min(total, (view.to - view.from) * factor));
    let from = around - (around - view.from) * span / (view.to - view.from);
    from = Math.max(0, Math.min(total - span, from));
    view = { from, to: from + span }; draw();
  }
  canvas.addEventListener("wheel", (ev) => { ev.preventDefault(); zoom(ev.deltaY < 0 ? 0.5 : 2, frameAt(ev.clientX)); }, { passive: false });
  canvas.addEventListener("click", (ev) => {
    const f = Math.floor(frameAt(ev.clientX));
    const i = Math.min(frames.length - 1, lowerBound(f));
    if (i >= 0) show(frames[i]);
  });
  document.getElementById("zoom-in").addEventListener("click", () => zoom(0.5, (view.from + view.to) / 2));
  document.getElementById("zoom-out").addEventListener("click", () => zoom(2, (view.from + view.to) / 2));
  document.getElementById("zoom-all").addEventListener("click", () => { view = { from: 0, to: Math.max(1, total) }; draw(); });
  window.addEventListener("resize", draw);

  // The frames to check, and one entry's details.
  const list = document.getElementById("to-check");
  function describe(e) {
    if (e.status === "junk") return `junk: ${e.length} bytes at offset ${e.offset}`;
    let s = `frame ${e.frame} at offset ${e.offset}: ${e.status}`;
    if (invalidOf(e)) s += `, ${invalidOf(e)} invalid samples`;
    if (filledOf(e)) s += `, ${filledOf(e)} filled blocks`;
    if (missingOf(e)) s += `, ${missingOf(e)} missing blocks`;
    if (inputs.length && Array.isArray(e.copies)) {
      const held = e.copies.map((n, i) => (n === null ? null : `${i + 1}`)).filter((v) => v !== null);
      s += `; in capture ${held.join(", ")}`;
      if (e.disagreements) s += `, ${e.disagreements} disagreements`;
    }
    return s;
  }
  const toCheck = entries.filter((e) => e.status !== "ok" || invalidOf(e) || filledOf(e) || missingOf(e));
  const shown = toCheck.slice(0, 5000);
  for (const e of shown) {
    const li = text("li", describe(e));
    li.dataset.frame = e.status === "junk" ? "junk" : String(e.frame);
    li.dataset.offset = String(e.offset);
    li.addEventListener("click", () => show(e, li));
    list.appendChild(li);
  }
  document.getElementById("to-check-count").textContent =
    `${toCheck.length} of ${entries.length} entries` + (shown.length < toCheck.length ? `, the first ${shown.length} listed` : "");

  function show(e, li) {
    list.querySelectorAll("li.selected").forEach((n) => n.classList.remove("selected"));
    if (li) li.classList.add("selected");
    const detail = document.getElementById("frame-detail");
    detail.replaceChildren(text("h2", e.status === "junk" ? `junk at offset ${e.offset}` : `frame ${e.frame}`));
    const table = document.createElement("table");
    const row = (k, v) => { const tr = document.createElement("tr"); tr.appendChild(text("td", k)); tr.appendChild(text("td", v)); table.appendChild(tr); };
    for (const [k, v] of Object.entries(e)) {
      if (v && typeof v === "object" && !Array.isArray(v)) row(k, Object.entries(v).map(([a, b]) => `${a} ${b}`).join(", "));
      else row(k, Array.isArray(v) ? v.map((x) => (x === null ? "-" : String(x))).join(", ") : v === null ? "-" : String(v));
    }
    detail.appendChild(table);
    if (e.status !== "junk") {
      selected = e.frame;
      const span = view.to - view.from;
      if (e.frame < view.from || e.frame >= view.to) { const from = Math.max(0, Math.min(total - span, e.frame - span / 2)); view = { from, to: from + span }; }
      draw();
    }
  }

  const legend = document.getElementById("legend");
  const keys = Object.keys(rank).concat(inputs.length ? ["copy", "chosen"] : []);
  for (const name of keys) {
    const s = document.createElement("span"); const i = document.createElement("i"); i.style.background = color(name);
    s.appendChild(i); s.appendChild(document.createTextNode(name)); legend.appendChild(s);
  }
  draw();
  document.body.dataset.drawnMs = String(Math.round(performance.now()));
  document.body.dataset.drawn = "true";
})();
