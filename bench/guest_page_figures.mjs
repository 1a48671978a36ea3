// Figures of the guest upload page, run by hand against a running glimmora-host:
//   node bench/guest_page_figures.mjs LINK EVENT_FOLDER PHOTO
// LINK is the join link the host printed (its host is replaced by 127.0.0.1), PHOTO a large
// photo (e.g. 4 MB). Prints the page's weight, the time until the form is usable on a throttled
// "Slow 3G" profile, and the time from pressing send until the photo is in the event's Photos.
// Needs scripts/setup.sh (Chromium and puppeteer-core in third_party/browser).
import { createRequire } from "node:module";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const require = createRequire(path.join(root, "third_party/browser/node_modules/driver.js"));
const puppeteer = require("puppeteer-core");

const [linkText, folder, photo] = process.argv.slice(2);
const link = new URL(linkText);
link.hostname = "127.0.0.1";
const photos = path.join(folder, "Photos");
const stored = () => (fs.existsSync(photos) ? fs.readdirSync(photos).filter((f) => f.endsWith(".jpg")) : []);

const browser = await puppeteer.launch({
  executablePath: "/usr/bin/chromium", headless: true, args: ["--no-sandbox", "--disable-gpu"],
});
try {
  const page = await browser.newPage();
  await page.setViewport({ width: 390, height: 844, isMobile: true, hasTouch: true });
  let weight = 0;
  page.on("response", async (r) => {
    if (r.request().resourceType() === "document") { weight = (await r.buffer()).length; }
  });

  // The form can be filled from the first paint; sending waits for the join and the socket.
  const load = async (conditions) => {
    await page.emulateNetworkConditions(conditions);
    const opened = Date.now();
    await page.goto(link.href, { waitUntil: "domcontentloaded", timeout: 120000 });
    await page.waitForSelector('html[data-state="active"]', { timeout: 120000 });
    const connected = Date.now() - opened;
    const paint = await page.evaluate(() => {
      const p = performance.getEntriesByName("first-contentful-paint")[0];
      return p ? Math.round(p.startTime) : null;
    });
    return { firstPaintMs: paint, connectedMs: connected };
  };
  const slow3g = await load(puppeteer.PredefinedNetworkConditions["Slow 3G"]);
  // A busy venue Wi-Fi: 100 ms round trips, 2 Mbit/s.
  const wifi = await load({ offline: false, latency: 100, download: 250000, upload: 250000 });
  const loopback = await load(null);

  await page.type("#name", "Figures");
  await page.type("#message", "A large photo");
  await (await page.$("#library")).uploadFile(photo);
  const before = new Set(stored());
  const pressed = Date.now();
  await page.click("#send");
  while (!stored().some((f) => !before.has(f))) { await new Promise((r) => setTimeout(r, 20)); }
  const landed = Date.now() - pressed;

  console.log(JSON.stringify({
    pageBytes: weight,
    slow3g,
    wifi,
    loopback,
    photoBytes: fs.statSync(photo).size,
    sendToPhotosMs: landed,
  }));
} finally {
  await browser.close();
}
