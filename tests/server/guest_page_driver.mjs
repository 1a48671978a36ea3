// Plays a guest with a phone-sized headless Chromium against the upload page, for
// test_guest_page_browser. Argument: a JSON object {scenario, url, chromium, modules, shots,
// photos, ...}. Writes one JSON object per line: {"at": name} when it waits for the test (which
// answers with a line on standard input), then {"done": true, ...} or {"error": text}.
import { createRequire } from "node:module";
import { createInterface } from "node:readline";
import path from "node:path";

const config = JSON.parse(process.argv[2]);
const require = createRequire(path.join(config.modules, "driver.js"));
const puppeteer = require("puppeteer-core");

const lines = createInterface({ input: process.stdin });
const pending = [];
lines.on("line", () => { const next = pending.shift(); if (next) { next(); } });
function say(object) { process.stdout.write(JSON.stringify(object) + "\n"); }
// Tells the test where the guest is and waits for it to act.
function at(name) { return new Promise((resolve) => { pending.push(resolve); say({ at: name }); }); }

const long = { timeout: 90000 };
const errors = [];
const joins = [];
const uploads = [];

async function open(browser) {
  const page = await browser.newPage();
  await page.setViewport({ width: config.width || 390, height: 844, isMobile: true, hasTouch: true });
  page.on("console", (m) => { if (m.type() === "error") { errors.push(m.text()); } });
  page.on("pageerror", (e) => errors.push(String(e)));
  page.on("response", async (r) => {
    if (new URL(r.url()).pathname === "/join" && r.request().resourceType() !== "document") {
      try { joins.push(await r.json()); } catch (e) { }
    }
  });
  page.on("request", (r) => { if (new URL(r.url()).pathname === "/upload") { uploads.push(r.url()); } });
  return page;
}

async function shot(page, name) {
  // No caret or focus ring that blinks between runs.
  await page.evaluate(() => document.activeElement && document.activeElement.blur());
  if (config.shots) { await page.screenshot({ path: path.join(config.shots, `guest_page_${name}.png`) }); }
}

const stateIs = (page, state) => page.waitForSelector(`html[data-state="${state}"]`, long);
const text = (page, selector) => page.$eval(selector, (el) => (el.hidden ? "" : el.textContent));

async function fill(page, { name, message, phone }) {
  await page.$eval("#name", (el) => { el.value = ""; });
  await page.type("#name", name);
  await page.type("#message", message);
  if (phone !== undefined) { await page.type("#phoneNumber", phone); }
}

async function pickAndSend(page, files, { dropLast = false } = {}) {
  const input = await page.$("#library");
  await input.uploadFile(...files);
  await page.waitForFunction((n) => document.querySelectorAll("#thumbs img").length === n, long, files.length);
  if (dropLast) {
    await page.click("#thumbs li:last-child .remove");
    await page.waitForFunction((n) => document.querySelectorAll("#thumbs img").length === n, long, files.length - 1);
  }
  await shot(page, config.scenario + "_filled");
  await page.click("#send");
}

const allSent = (page, n) => page.waitForFunction(
  (count) => document.querySelectorAll("#queue li[data-state=sent]").length === count, long, n);

const scenarios = {
  // Three photos picked from the library and one of them put back; the other two are sent one
  // after the other, and a slow uplink shows the progress.
  async two_photos(page, client) {
    await stateIs(page, "active");
    await fill(page, { name: config.name, message: config.message });
    await client.send("Network.emulateNetworkConditions",
      { offline: false, latency: 20, downloadThroughput: 4e6, uploadThroughput: 100 * 1024 });
    await pickAndSend(page, config.photos, { dropLast: true });
    await page.waitForSelector("#queue li[data-state=sending] progress:not([hidden])", long);
    await page.waitForFunction(() => {
      const bar = document.querySelector("#queue li[data-state=sending] progress");
      return bar && bar.value > 0.2;
    }, long);
    await shot(page, "sending");
    await client.send("Network.emulateNetworkConditions",
      { offline: false, latency: 0, downloadThroughput: -1, uploadThroughput: -1 });
    await allSent(page, 2);
    await shot(page, "sent");
    return {
      deviceId: joins[joins.length - 1].deviceId,
      states: await page.$$eval("#queue .state", (els) => els.map((e) => e.textContent)),
      nameKept: await page.$eval("#name", (el) => el.value),
      title: await text(page, "#eventName"),
      client: await text(page, "#clientName"),
    };
  },

  // A reload joins again with the stored client id, so the device keeps its id.
  async reload(page) {
    await stateIs(page, "active");
    await page.reload();
    await stateIs(page, "active");
    await at("reloaded");
    return { deviceIds: joins.map((j) => j.deviceId) };
  },

  // The phone number is asked for and checked before anything is sent.
  async phone(page) {
    await stateIs(page, "active");
    await fill(page, { name: config.name, message: config.message });
    await pickAndSend(page, config.photos);
    const missing = await text(page, "#phoneErr");
    await page.type("#phoneNumber", "555 123 4567");
    await page.click("#send");
    const malformed = await text(page, "#phoneErr");
    const invalid = await page.$eval("#phoneNumber", (el) => el.getAttribute("aria-invalid"));
    await shot(page, "phone_error");
    const before = uploads.length;
    await page.$eval("#phoneNumber", (el) => { el.value = ""; });
    await page.type("#phoneNumber", "5551234567");
    await page.click("#send");
    await allSent(page, 1);
    return { missing, malformed, invalid, uploadsBeforeValid: before };
  },

  // The test cuts the connection of the first send after the server answered it.
  async cut(page) {
    await stateIs(page, "active");
    await fill(page, { name: config.name, message: config.message });
    await pickAndSend(page, config.photos);
    await allSent(page, 1);
    return { uploads: uploads.length };
  },

  // A photo sent with an AI style comes back as a picture to save, or as a reason in plain words.
  async ai(page) {
    await stateIs(page, "active");
    await page.waitForSelector("#styleField:not([hidden])", long);
    const styles = await page.$$eval("#styleId option", (os) => os.map((o) => o.textContent));
    await page.select("#styleId", config.styleId);
    await fill(page, { name: config.name, message: config.message });
    await pickAndSend(page, config.photos);
    await page.waitForSelector("#queue li[data-state=sent], #queue li[data-state=failed]", long);
    const item = await page.$eval("#queue li", (li) => {
      const img = li.querySelector(".ai img");
      const save = li.querySelector(".ai a");
      return {
        state: li.getAttribute("data-state"),
        detail: li.querySelector(".detail").textContent,
        pictureWidth: img ? img.naturalWidth : 0,
        save: save ? { text: save.textContent, href: save.href.slice(0, 5), download: save.download } : null,
      };
    });
    if (item.pictureWidth === 0 && item.state === "sent") {
      await page.waitForFunction(() => document.querySelector("#queue .ai img").naturalWidth > 0, long);
      item.pictureWidth = await page.$eval("#queue .ai img", (img) => img.naturalWidth);
    }
    await page.$eval("#queueBox", (b) => b.scrollIntoView({ block: "start" }));
    await shot(page, "ai_" + item.state);
    return { styles, ...item };
  },

  // The test takes the network away once the page is connected and brings it back once the page
  // says it is offline.
  async outage(page) {
    await stateIs(page, "active");
    await fill(page, { name: config.name, message: config.message });
    await at("connected");
    await stateIs(page, "offline");
    const offline = await text(page, "#notice");
    await at("offline");
    await stateIs(page, "active");
    await pickAndSend(page, config.photos);
    await allSent(page, 1);
    return { offline, deviceIds: joins.map((j) => j.deviceId) };
  },

  // The operator pauses, then resumes with a new code.
  async pause(page) {
    await stateIs(page, "active");
    await fill(page, { name: config.name, message: config.message });
    await at("joined");
    await stateIs(page, "paused");
    await shot(page, "paused");
    const paused = { notice: await text(page, "#notice"), sendDisabled: await page.$eval("#send", (b) => b.disabled) };
    await at("paused");
    await stateIs(page, "changed");
    await shot(page, "changed");
    return { paused, changed: await text(page, "#notice") };
  },

  // A link the server refuses.
  async refused(page) {
    await page.waitForFunction(() => document.querySelector("#notice") && !document.querySelector("#notice").hidden, long);
    return { state: await page.$eval("html", (h) => h.getAttribute("data-state")), notice: await text(page, "#notice") };
  },
};

let browser;
try {
  browser = await puppeteer.launch({
    executablePath: config.chromium,
    headless: true,
    args: ["--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-dev-shm-usage"],
  });
  const page = await open(browser);
  const client = await page.createCDPSession();
  await client.send("Network.enable");
  await page.goto(config.url, { waitUntil: "domcontentloaded" });
  const result = await scenarios[config.scenario](page, client);
  say({ done: true, errors, uploads: uploads.length, ...result });
} catch (e) {
  say({ error: String(e && e.stack || e), errors });
} finally {
  if (browser) { await browser.close(); }
  lines.close();
}
