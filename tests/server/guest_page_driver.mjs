// Plays a guest with a phone-sized browser against the upload page, for test_guest_page_browser.
// Argument: a JSON object {scenario, engine, url, modules, shots, photos, ...}. Writes one JSON
// object per line: {"at": name, ...} when it waits for the test (which answers with a line on
// standard input, a JSON object or empty), then {"done": true, ...} or {"error": text}.
import { createInterface } from "node:readline";
import path from "node:path";
import { openGuest, treeMemory } from "./guest_browser.mjs";

const config = JSON.parse(process.argv[2]);
const engine = config.engine || "chromium";

const lines = createInterface({ input: process.stdin });
const pending = [];
lines.on("line", (line) => {
  const next = pending.shift();
  if (next) { try { next(line.trim() ? JSON.parse(line) : {}); } catch (e) { next({}); } }
});
function say(object) { process.stdout.write(JSON.stringify(object) + "\n"); }
// Tells the test where the guest is and waits for it to act; resolves to the test's answer.
function at(name, extra = {}) { return new Promise((resolve) => { pending.push(resolve); say({ at: name, ...extra }); }); }
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

let guest;
const stateIs = (state, timeout) => guest.waitFor((s) => document.documentElement.getAttribute("data-state") === s, state, timeout);
const text = (selector) => guest.evaluate((s) => { const el = document.querySelector(s); return el && !el.hidden ? el.textContent : ""; }, selector);
const deviceId = () => guest.evaluate(() => document.documentElement.getAttribute("data-device"));

async function shot(name) {
  // No caret or focus ring that blinks between runs.
  await guest.evaluate(() => { if (document.activeElement) { document.activeElement.blur(); } });
  if (config.shots) { await guest.screenshot(path.join(config.shots, `guest_page_${engine}_${name}.png`)); }
}

async function fill({ name, message, phone }) {
  await guest.evaluate(() => { document.querySelector("#name").value = ""; });
  await guest.type("#name", name);
  await guest.type("#message", message);
  if (config.messageEnd) {
    // A second line; the textarea hands it over with LF whatever was put in.
    await guest.evaluate((end) => { document.querySelector("#message").value += "\r\n" + end; }, config.messageEnd);
  }
  if (phone !== undefined) { await guest.type("#phoneNumber", phone); }
}

// Every picked photo is shown, as a small picture or as its placeholder.
const thumbs = (n) => guest.waitFor((count) => document.querySelectorAll("#thumbs li").length === count &&
  !Array.prototype.some.call(document.querySelectorAll("#thumbs .ph b"), (b) => b.textContent === "\u2026"), n);

async function pickAndSend(files, { dropLast = false, name = "filled", queued = true } = {}) {
  await guest.upload("#library", files);
  await thumbs(files.length);
  if (dropLast) {
    await guest.click("#thumbs li:last-child .remove");
    await thumbs(files.length - 1);
  }
  await shot(name);
  await guest.click("#send");
  if (queued) { await guest.waitFor(() => document.querySelectorAll("#queue li").length > 0); }
}

const allSent = (n, timeout) => guest.waitFor(
  (count) => document.querySelectorAll("#queue li[data-state=sent]").length === count, n, timeout);
const progressOver = (share) => guest.waitFor((s) => {
  const bar = document.querySelector("#queue li[data-state=sending] progress");
  return bar && bar.value > s;
}, share);
const submissions = () => guest.evaluate(() =>
  Array.prototype.map.call(document.querySelectorAll("#queue li"), (li) => li.getAttribute("data-submission")));
const states = () => guest.evaluate(() =>
  Array.prototype.map.call(document.querySelectorAll("#queue .state"), (e) => e.textContent));

const scenarios = {
  // Three photos picked from the library and one of them put back; the other two are sent one
  // after the other, and a slow uplink (the test's) shows the progress.
  async two_photos() {
    await stateIs("active");
    await fill({ name: config.name, message: config.message });
    await pickAndSend(config.photos, { dropLast: true, name: "two_photos_filled" });
    await progressOver(0.2);
    await shot("sending");
    await at("sending");
    await allSent(2);
    await shot("sent");
    return {
      deviceId: await deviceId(),
      states: await states(),
      nameKept: await guest.evaluate(() => document.querySelector("#name").value),
      messageLeft: await guest.evaluate(() => document.querySelector("#message").value),
      title: await text("#eventName"),
      client: await text("#clientName"),
    };
  },

  // A reload joins again with the stored client id, so the device keeps its id.
  async reload() {
    await stateIs("active");
    const first = await deviceId();
    await guest.reload();
    await stateIs("active");
    await at("reloaded");
    return { deviceIds: [first, await deviceId()] };
  },

  // The phone number is asked for and checked before anything is sent; people's ways of writing
  // it are taken, and an error goes as the guest types.
  async phone() {
    await stateIs("active");
    await fill({ name: config.name, message: config.message });
    await pickAndSend(config.photos, { queued: false });
    const missing = await text("#phoneErr");
    await guest.type("#phoneNumber", "+1 555");
    const clearedWhileTyping = await text("#phoneErr");
    await guest.click("#send");
    const malformed = await text("#phoneErr");
    const invalid = await guest.evaluate(() => document.querySelector("#phoneNumber").getAttribute("aria-invalid"));
    await shot("phone_error");
    const before = await guest.evaluate(() => document.querySelectorAll("#queue li").length);
    await guest.evaluate(() => { document.querySelector("#phoneNumber").value = ""; });
    await guest.type("#phoneNumber", config.phone);
    await guest.click("#send");
    await allSent(1);
    return { missing, clearedWhileTyping, malformed, invalid, queuedBeforeValid: before };
  },

  // The test cuts the connection of the first send after the server answered it.
  async cut() {
    await stateIs("active");
    await fill({ name: config.name, message: config.message });
    await pickAndSend(config.photos);
    await allSent(1);
    return {};
  },

  // A photo sent with an AI style comes back as a picture to save, or as a reason in plain words.
  async ai() {
    await stateIs("active");
    await guest.waitFor(() => !document.querySelector("#styleField").hidden);
    const styles = await guest.evaluate(() => Array.prototype.map.call(document.querySelectorAll("#styleId option"), (o) => o.textContent));
    await guest.evaluate((id) => { const s = document.querySelector("#styleId"); s.value = id; s.dispatchEvent(new Event("change")); }, config.styleId);
    await fill({ name: config.name, message: config.message });
    await pickAndSend(config.photos);
    await guest.waitFor(() => document.querySelector("#queue li[data-state=sent], #queue li[data-state=failed]"));
    await guest.waitFor(() => {
      const li = document.querySelector("#queue li");
      return li.getAttribute("data-state") === "failed" || (li.querySelector(".ai img") && li.querySelector(".ai img").naturalWidth > 0);
    });
    const item = await guest.evaluate(() => {
      const li = document.querySelector("#queue li");
      const img = li.querySelector(".ai img");
      const save = li.querySelector(".ai a");
      return {
        state: li.getAttribute("data-state"),
        detail: li.querySelector(".detail").textContent,
        retryOffered: !li.querySelector(".btn.small").hidden,
        pictureWidth: img ? img.naturalWidth : 0,
        save: save ? { text: save.textContent, href: save.href.slice(0, 5), download: save.download } : null,
      };
    });
    await guest.evaluate(() => document.querySelector("#queueBox").scrollIntoView({ block: "start" }));
    await shot("ai_" + item.state);
    return { styles, ...item };
  },

  // The test takes the network away once the page is connected and brings it back once the page
  // says it is offline.
  async outage() {
    await stateIs("active");
    const first = await deviceId();
    await fill({ name: config.name, message: config.message });
    await at("connected");
    await stateIs("offline", 30000);
    const offline = await text("#notice");
    const header = await text("#linkText");
    await at("offline");
    await stateIs("active");
    await pickAndSend(config.photos);
    await allSent(1);
    return { offline, header, deviceIds: [first, await deviceId()] };
  },

  // The operator pauses, then resumes with a new code.
  async pause() {
    await stateIs("active");
    await fill({ name: config.name, message: config.message });
    await at("joined");
    await stateIs("paused");
    await shot("paused");
    const paused = await guest.evaluate(() => ({
      notice: document.querySelector("#notice").textContent,
      sendDisabled: document.querySelector("#send").disabled,
      photosDisabled: document.querySelector("#camera").disabled && document.querySelector("#library").disabled,
    }));
    await at("paused");
    await stateIs("changed");
    await shot("changed");
    return { paused, changed: await text("#notice") };
  },

  // A link the server refuses.
  async refused() {
    await guest.waitFor(() => document.querySelector("#notice") && !document.querySelector("#notice").hidden);
    return {
      state: await guest.evaluate(() => document.documentElement.getAttribute("data-state")),
      notice: await text("#notice"),
    };
  },

  // The program is killed in the middle of an upload and started again with a new code; the
  // guest opens the new link and every photo is sent.
  async restart() {
    await stateIs("active");
    await fill({ name: config.name, message: config.message });
    await pickAndSend(config.photos);
    const ids = await submissions();
    await progressOver(0.2);
    const answer = await at("uploading");
    await stateIs("changed", 60000);
    await guest.waitFor(() => document.querySelectorAll("#queue li[data-state=waiting]").length > 0);
    await shot("restart_changed");
    const changed = await text("#notice");
    await guest.goto(answer.link);
    await stateIs("active");
    await allSent(ids.length, 120000);
    await shot("restart_sent");
    return { ids, changed, idsAfter: await submissions() };
  },

  // A reload at 30 % of the first photo: what was waiting comes back and is sent.
  async reload_mid_upload() {
    await stateIs("active");
    await fill({ name: config.name, message: config.message });
    await pickAndSend(config.photos);
    const ids = await submissions();
    await progressOver(0.3);
    await guest.reload();
    await stateIs("active");
    const restored = await submissions();
    await guest.waitFor(() => document.querySelectorAll("#queue li").length > 0);
    await shot("reload_restored");
    await at("restored");
    await allSent(ids.length, 120000);
    return { ids, restored: await submissions(), restoredAtOnce: restored };
  },

  // The venue's Wi-Fi goes for 5 s (longer if the page takes longer to say so) during an upload;
  // the photo must be in soon after it returns.
  async link_down() {
    await stateIs("active");
    await fill({ name: config.name, message: config.message });
    await pickAndSend(config.photos);
    await progressOver(0.2);
    await at("uploading");
    const down = Date.now();
    let header = "";
    try {
      await stateIs("offline", 10000);
      header = await text("#linkText");
      await shot("link_down");
    } catch (e) { }
    const offlineAfterMs = header ? Date.now() - down : -1;
    await at("down");
    const back = Date.now();
    await allSent(config.photos.length, 60000);
    return { offlineAfterMs, header, sentAfterReturnMs: Date.now() - back };
  },

  // A file that is no picture and one over the limit are refused before anything is sent; an
  // HEIC the browser cannot show is taken, with a placeholder.
  async refusals() {
    await stateIs("active");
    await fill({ name: config.name, message: config.message });
    await guest.upload("#library", config.photos);
    await guest.waitFor(() => document.querySelector("#photoErr").textContent !== "");
    await thumbs(1);
    await shot("refused");
    return {
      photoErr: await text("#photoErr"),
      placeholder: await guest.evaluate(() => Array.prototype.map.call(document.querySelectorAll("#thumbs .ph > *"), (e) => e.textContent)),
      picked: await guest.evaluate(() => document.querySelectorAll("#thumbs li").length),
      queued: await guest.evaluate(() => document.querySelectorAll("#queue li").length),
    };
  },

  // The event's disk refuses every photo; the page must stop sending and say so, then send when
  // the disk is back.
  async lasting_failure() {
    await stateIs("active");
    await fill({ name: config.name, message: config.message });
    await pickAndSend(config.photos);
    await guest.waitFor(() => !document.querySelector("#trouble").hidden, null, 60000);
    const trouble = await text("#trouble");
    await shot("lasting_failure");
    await at("told");
    await allSent(config.photos.length, 120000);
    return { trouble, troubleAfter: await text("#trouble") };
  },

  // Twenty large photos picked at once and sent, with the engine's memory sampled throughout.
  async many_photos() {
    await stateIs("active");
    await fill({ name: config.name, message: config.message });
    let peak = { pss: 0, allocated: 0 };
    let peakParts = [];
    let sampling = true;
    const sampler = (async () => {
      while (sampling) {
        const parts = [];
        const now = treeMemory(guest.pid, parts);
        peak.pss = Math.max(peak.pss, now.pss);
        if (now.allocated > peak.allocated) { peak.allocated = now.allocated; peakParts = parts; }
        await sleep(200);
      }
    })();
    const before = treeMemory(guest.pid);
    await guest.upload("#library", config.photos);
    await thumbs(config.photos.length);
    await shot("many_picked");
    const picked = treeMemory(guest.pid);
    await guest.click("#send");
    await allSent(config.photos.length, 200000);
    await shot("many_sent");
    sampling = false;
    await sampler;
    const mib = (b) => Math.round(b / 1048576);
    return { before, picked, end: treeMemory(guest.pid), peak, peakProcesses: peakParts.map((p) => `${p.name} ${mib(p.bytes)}`) };
  },
};

try {
  guest = await openGuest(engine, config);
  await guest.goto(config.url);
  const result = await scenarios[config.scenario]();
  say({ done: true, errors: guest.errors, ...result });
} catch (e) {
  say({ error: String(e && e.stack || e), errors: guest ? guest.errors : [] });
} finally {
  if (guest) { await guest.stop().catch(() => { }); }
  lines.close();
}
