// One guest's phone-sized browser, the same few operations in three engines: Chromium and
// Firefox through puppeteer-core (CDP and WebDriver BiDi), WebKitGTK through WebKitWebDriver
// (classic WebDriver over plain HTTP, under its own Xvfb). Shared by the browser tests and the
// guest page's benchmark.
import { createRequire } from "node:module";
import { spawn } from "node:child_process";
import fs from "node:fs";
import net from "node:net";
import path from "node:path";

export const viewport = { width: 390, height: 844 };
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The memory of a process and everything it started, in bytes: `pss`, the proportional set size,
// and `allocated`, its anonymous and shared-memory part (without the program's own mapped
// files). `parts`, when given, gets each process's command name and allocated share.
export function treeMemory(rootPid, parts) {
  const children = new Map();
  for (const entry of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) { continue; }
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, "utf8");
      const parent = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (!children.has(parent)) { children.set(parent, []); }
      children.get(parent).push(Number(entry));
    } catch (e) { }
  }
  const total = { pss: 0, allocated: 0 };
  const todo = [rootPid];
  while (todo.length) {
    const pid = todo.pop();
    try {
      const rollup = fs.readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
      const kib = (field) => { const m = new RegExp(`^${field}:\\s+(\\d+) kB`, "m").exec(rollup); return m ? Number(m[1]) * 1024 : 0; };
      const allocated = kib("Pss_Anon") + kib("Pss_Shmem");
      total.pss += kib("Pss");
      total.allocated += allocated;
      if (parts) { parts.push({ name: fs.readFileSync(`/proc/${pid}/comm`, "utf8").trim(), bytes: allocated }); }
    } catch (e) { }
    todo.push(...(children.get(pid) || []));
  }
  return total;
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.listen(0, "127.0.0.1", () => { const { port } = server.address(); server.close(() => resolve(port)); });
    server.on("error", reject);
  });
}

class PuppeteerGuest {
  constructor(engine, { modules, executable }) {
    this.engine = engine;
    this.executable = executable || (engine === "chromium" ? "/usr/bin/chromium" : "/usr/bin/firefox-esr");
    const require = createRequire(path.join(modules, "driver.js"));
    this.puppeteer = require("puppeteer-core");
  }
  async start() {
    const chromium = this.engine === "chromium";
    this.browser = await this.puppeteer.launch(chromium ? {
      executablePath: this.executable, headless: true,
      args: ["--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-dev-shm-usage"],
    } : { browser: "firefox", executablePath: this.executable, headless: true });
    this.page = await this.browser.newPage();
    await this.page.setViewport({ ...viewport, ...(chromium ? { isMobile: true, hasTouch: true } : {}) });
    this.errors = [];
    this.page.on("pageerror", (e) => this.errors.push(String(e)));
    this.page.on("console", (m) => { if (m.type() === "error") { this.errors.push(m.text()); } });
    // Leaving with photos waiting asks first; the guest says yes.
    this.page.on("dialog", (d) => d.accept().catch(() => { }));
    this.pid = this.browser.process().pid;
  }
  goto(url) { return this.page.goto(url, { waitUntil: "domcontentloaded", timeout: 60000 }); }
  reload() { return this.page.reload({ waitUntil: "domcontentloaded", timeout: 60000 }); }
  evaluate(fn, ...args) { return this.page.evaluate(fn, ...args); }
  async upload(selector, files) { await (await this.page.$(selector)).uploadFile(...files); }
  click(selector) { return this.page.click(selector); }
  type(selector, text) { return this.page.type(selector, text); }
  screenshot(file) { return this.page.screenshot({ path: file }); }
  async stop() { if (this.browser) { await this.browser.close(); } }
}

class WebKitGuest {
  constructor({ executable, miniBrowser }) {
    this.engine = "webkit";
    this.errors = [];
    this.executable = executable || "WebKitWebDriver";
    this.miniBrowser = miniBrowser || "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";
  }
  async start() {
    // An X server of its own: its abstract socket lives in this network namespace.
    this.xvfb = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1024x1024x24", "-nolisten", "tcp"],
      { stdio: ["ignore", "ignore", "ignore", "pipe"] });
    const display = await new Promise((resolve, reject) => {
      let text = "";
      this.xvfb.stdio[3].on("data", (d) => { text += d; if (text.includes("\n")) { resolve(text.trim()); } });
      this.xvfb.on("exit", () => reject(new Error("Xvfb ended")));
    });
    const port = await freePort();
    this.driver = spawn(this.executable, [`--port=${port}`], {
      stdio: "ignore", env: { ...process.env, DISPLAY: `:${display}`, GDK_BACKEND: "x11", LIBGL_ALWAYS_SOFTWARE: "1" },
    });
    this.pid = this.driver.pid;
    this.base = `http://127.0.0.1:${port}`;
    for (let i = 0; ; i += 1) {
      try { await fetch(`${this.base}/status`); break; } catch (e) { if (i > 100) { throw e; } await sleep(100); }
    }
    const session = await this.call("POST", "/session", { capabilities: { alwaysMatch: {
      "webkitgtk:browserOptions": { binary: this.miniBrowser, args: ["--automation"] },
    } } });
    this.session = `/session/${session.sessionId}`;
    await this.call("POST", `${this.session}/window/rect`, { x: 0, y: 0, ...viewport });
    await this.call("POST", `${this.session}/timeouts`, { script: 60000, pageLoad: 60000 });
  }
  async call(method, route, body) {
    const r = await fetch(this.base + route, {
      method, headers: { "Content-Type": "application/json" }, body: body ? JSON.stringify(body) : undefined,
    });
    const answer = await r.json();
    if (answer.value && answer.value.error) { throw new Error(`${route}: ${answer.value.error}: ${answer.value.message}`); }
    return answer.value;
  }
  goto(url) { return this.call("POST", `${this.session}/url`, { url }); }
  reload() { return this.call("POST", `${this.session}/refresh`, {}); }
  evaluate(fn, ...args) {
    return this.call("POST", `${this.session}/execute/async`, {
      script: `const done = arguments[arguments.length - 1];
        Promise.resolve((${fn}).apply(null, Array.prototype.slice.call(arguments, 0, -1)))
          .then((v) => done({ v: v === undefined ? null : v }), (e) => done({ e: String(e) }));`,
      args,
    }).then((r) => { if (r.e) { throw new Error(r.e); } return r.v; });
  }
  async element(selector) {
    const found = await this.call("POST", `${this.session}/element`, { using: "css selector", value: selector });
    return `${this.session}/element/${Object.values(found)[0]}`;
  }
  async upload(selector, files) { await this.call("POST", `${await this.element(selector)}/value`, { text: files.join("\n") }); }
  async click(selector) { await this.call("POST", `${await this.element(selector)}/click`, {}); }
  async type(selector, text) { await this.call("POST", `${await this.element(selector)}/value`, { text }); }
  async screenshot(file) { fs.writeFileSync(file, Buffer.from(await this.call("GET", `${this.session}/screenshot`), "base64")); }
  async stop() {
    if (this.session) { await this.call("DELETE", this.session).catch(() => { }); }
    if (this.driver) { this.driver.kill(); }
    if (this.xvfb) { this.xvfb.kill(); }
  }
}

// `options`: modules (where puppeteer-core is), executable (the browser, or WebKitWebDriver) and
// miniBrowser (WebKitGTK's browser).
export async function openGuest(engine, options) {
  const guest = engine === "webkit" ? new WebKitGuest(options) : new PuppeteerGuest(engine, options);
  await guest.start();
  // Polls in the page, the same way in every engine.
  guest.waitFor = async (fn, arg, timeout = 90000) => {
    const until = Date.now() + timeout;
    // A truth value: engines hand elements back differently (Firefox's as nothing).
    const probe = new Function("arg", `return !!(${fn})(arg);`);
    for (;;) {
      let value = null;
      try { value = await guest.evaluate(probe, arg === undefined ? null : arg); } catch (e) {
        // A page that is being replaced answers nothing for a moment.
        if (!/context|destroyed|navigat|no such|unload/i.test(String(e))) { throw e; }
      }
      if (value) { return value; }
      if (Date.now() > until) { throw new Error(`timed out waiting for ${String(fn).slice(0, 160)}`); }
      await sleep(100);
    }
  };
  return guest;
}
