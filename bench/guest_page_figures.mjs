// Figures of the guest upload page, run by hand as root (it makes two network namespaces joined
// by a veth pair, 10.77.0.1 for the host and 10.77.0.2 for the browsers, and removes them):
//   node bench/guest_page_figures.mjs [HOST_PROGRAM] [ENGINES]
// HOST_PROGRAM is a glimmora-host (build/bin/glimmora-host by default; another build's to compare),
// ENGINES a comma list of chromium, firefox, webkit (all by default). Each run serves a new
// event made in a temporary folder. Prints one JSON object: the page's weight plain and gzipped,
// the time until the page is ready on a throttled "Slow 3G" profile (Chromium), and per engine
// the time from send to the photo in Photos for a 4 MB photo, the time from the link's return to
// a photo that was being sent when it went for 5 s (with the uplink held to 4 Mbit/s), and the
// engine's peak memory with 20 photos of 12 megapixels. Needs scripts/setup.sh (the browsers,
// puppeteer-core, ImageMagick for the photos).
import { execFileSync, spawn } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { openGuest, treeMemory } from "../tests/server/guest_browser.mjs";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const modules = path.join(root, "third_party/browser/node_modules");
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const hostSpace = `gqfh${process.pid}`;
let browserSpace = `gqfb${process.pid}`;
const ip = (...args) => execFileSync("ip", args, { stdio: "pipe" });
// Already inside the browsers' namespace when measuring.
const inBrowser = (...args) => execFileSync(args[0], args.slice(1), { stdio: "pipe" });

// Inside the browsers' namespace: the figures themselves.
async function measure({ link, folder, photo, large, engines, device }) {
  browserSpace = device;
  const photos = path.join(folder, "Photos");
  const stored = () => (fs.existsSync(photos) ? fs.readdirSync(photos).filter((f) => f.endsWith(".jpg")).length : 0);
  const weigh = (encoding) => new Promise((resolve, reject) => {
    http.get(link, { headers: { Accept: "text/html", ...(encoding ? { "Accept-Encoding": encoding } : {}) } }, (r) => {
      let bytes = 0;
      r.on("data", (d) => { bytes += d.length; });
      r.on("end", () => resolve(bytes));
    }).on("error", reject);
  });
  const figures = { pageBytes: await weigh(""), pageBytesGzip: await weigh("gzip, deflate") };
  const throttle = (on) => {
    try { inBrowser("tc", "qdisc", "del", "dev", browserSpace, "root"); } catch (e) { }
    if (on) { inBrowser("tc", "qdisc", "add", "dev", browserSpace, "root", "tbf", "rate", "4mbit", "burst", "16kb", "latency", "100ms"); }
  };
  const active = (guest, timeout = 120000) => guest.waitFor(() => document.documentElement.getAttribute("data-state") === "active", null, timeout);
  const sent = (guest, n, timeout) => guest.waitFor((c) => document.querySelectorAll("#queue li[data-state=sent]").length >= c, n, timeout);
  const fill = async (guest) => {
    await guest.evaluate(() => { document.querySelector("#name").value = "Figures"; document.querySelector("#message").value = "A large photo"; });
  };
  for (const engine of engines) {
    const guest = await openGuest(engine, { modules });
    const result = {};
    try {
      if (engine === "chromium") {
        // The form is usable once the page has joined and its socket is open.
        for (const [name, conditions] of [["slow3g", guest.puppeteer.PredefinedNetworkConditions["Slow 3G"]],
          ["busyWifi", { offline: false, latency: 100, download: 250000, upload: 250000 }]]) {
          await guest.page.emulateNetworkConditions(conditions);
          const opened = Date.now();
          await guest.goto(link);
          await active(guest);
          result[`${name}ReadyMs`] = Date.now() - opened;
        }
        await guest.page.emulateNetworkConditions(null);
      }
      await guest.goto(link);
      await active(guest);
      await fill(guest);
      let before = stored();
      await guest.upload("#library", [photo]);
      await guest.waitFor(() => document.querySelectorAll("#thumbs li").length === 1);
      const pressed = Date.now();
      await guest.click("#send");
      while (stored() === before) { await sleep(20); }
      result.sendToStoredMs = Date.now() - pressed;
      await sent(guest, 1, 60000);

      // The Wi-Fi goes for 5 s at a fifth of an upload.
      throttle(true);
      before = stored();
      await fill(guest);
      await guest.upload("#library", [photo]);
      await guest.waitFor(() => document.querySelectorAll("#thumbs li").length === 1);
      await guest.click("#send");
      await guest.waitFor(() => { const b = document.querySelector("#queue li[data-state=sending] progress"); return b && b.value > 0.2; });
      inBrowser("ip", "link", "set", browserSpace, "down");
      await sleep(5000);
      inBrowser("ip", "link", "set", browserSpace, "up");
      const back = Date.now();
      try {
        await sent(guest, 2, 120000);
        result.linkReturnToSentMs = Date.now() - back;
      } catch (e) {
        result.linkReturnToSentMs = "not sent within 120 s";
      }
      throttle(false);

      // Twenty large photos; a fresh page, its memory sampled as it goes.
      await guest.goto(link);
      await active(guest);
      await fill(guest);
      const idle = treeMemory(guest.pid);
      const peak = { pss: 0, allocated: 0 };
      let sampling = true;
      const sampler = (async () => {
        while (sampling) {
          const now = treeMemory(guest.pid);
          peak.pss = Math.max(peak.pss, now.pss);
          peak.allocated = Math.max(peak.allocated, now.allocated);
          await sleep(200);
        }
      })();
      const started = stored();
      await guest.upload("#library", large);
      try {
        await guest.waitFor((n) => document.querySelectorAll("#thumbs li").length === n, large.length, 120000);
        await guest.click("#send");
        const until = Date.now() + 300000;
        while (stored() < started + large.length && Date.now() < until) { await sleep(200); }
      } catch (e) {
        result.manyPhotos = String(e).slice(0, 200);
      }
      sampling = false;
      await sampler;
      const mib = (b) => Math.round(b / 1048576);
      result.memoryMiB = { idlePss: mib(idle.pss), peakPss: mib(peak.pss), idleAllocated: mib(idle.allocated), peakAllocated: mib(peak.allocated) };
      result.manyStored = stored() - started;
    } catch (e) {
      result.error = String(e).slice(0, 300);
    } finally {
      throttle(false);
      await guest.stop().catch(() => { });
    }
    figures[engine] = result;
  }
  return figures;
}

if (process.argv[2] === "--inside") {
  const figures = await measure(JSON.parse(process.argv[3]));
  process.stdout.write(JSON.stringify(figures) + "\n");
  process.exit(0);
}

const hostProgram = path.resolve(process.argv[2] || path.join(root, "build/bin/glimmora-host"));
const engines = (process.argv[3] || "chromium,firefox,webkit").split(",");
const work = fs.mkdtempSync(path.join(os.tmpdir(), "guest-page-figures-"));
const folder = path.join(work, "Figures Event");
fs.mkdirSync(folder);
const now = new Date().toISOString().replace("Z", "");
fs.writeFileSync(path.join(folder, "event.json"), JSON.stringify({
  eventId: `figures-${process.pid}`, eventName: "Figures", clientName: "Bench", eventFolderPath: folder,
  eventDate: now, createdAt: now, updatedAt: now, status: "running",
}, null, 2));
const photo = path.join(work, "photo-4mb.jpg");
execFileSync("convert", ["-size", "2600x1950", "xc:", "+noise", "Random", "-quality", "88", photo]);
const first = path.join(work, "large-0.jpg");
execFileSync("convert", ["-size", "4000x3000", "xc:", "+noise", "Random", "-quality", "88", first]);
const large = [first];
for (let i = 1; i < 20; i += 1) { const p = path.join(work, `large-${i}.jpg`); fs.copyFileSync(first, p); large.push(p); }

let host;
try {
  ip("netns", "add", hostSpace);
  ip("netns", "add", browserSpace);
  ip("link", "add", hostSpace, "type", "veth", "peer", "name", browserSpace);
  ip("link", "set", hostSpace, "netns", hostSpace);
  ip("link", "set", browserSpace, "netns", browserSpace);
  ip("-n", hostSpace, "addr", "add", "10.77.0.1/24", "dev", hostSpace);
  ip("-n", browserSpace, "addr", "add", "10.77.0.2/24", "dev", browserSpace);
  for (const [space, device] of [[hostSpace, hostSpace], [browserSpace, browserSpace], [hostSpace, "lo"], [browserSpace, "lo"]]) {
    ip("-n", space, "link", "set", device, "up");
  }
  host = spawn("ip", ["netns", "exec", hostSpace, hostProgram, folder], { stdio: ["ignore", "pipe", "ignore"] });
  const printed = await new Promise((resolve, reject) => {
    let text = "";
    host.stdout.on("data", (d) => { text += d; if (text.includes("\n")) { resolve(text.split("\n")[0]); } });
    host.on("exit", () => reject(new Error("glimmora-host ended")));
  });
  const link = new URL(printed.trim());
  link.hostname = "10.77.0.1";
  const inner = execFileSync("ip", ["netns", "exec", browserSpace, process.execPath, fileURLToPath(import.meta.url), "--inside",
    JSON.stringify({ link: link.href, folder, photo, large, engines, device: browserSpace })], { maxBuffer: 1 << 24, stdio: ["ignore", "pipe", "inherit"] });
  const figures = JSON.parse(inner.toString().trim().split("\n").pop());
  figures.photoBytes = fs.statSync(photo).size;
  figures.largePhotoBytes = fs.statSync(first).size;
  console.log(JSON.stringify(figures, null, 1));
} finally {
  if (host) { host.kill(); }
  for (const space of [hostSpace, browserSpace]) { try { ip("netns", "del", space); } catch (e) { } }
  fs.rmSync(work, { recursive: true, force: true });
}
