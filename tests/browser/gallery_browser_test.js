// Opens the page `vestrak --gallery` writes in headless Chromium, driven through
// its DevTools protocol over a pipe (no package beyond Node.js itself): the page
// loads without a console error, shows every thumbnail, its search box filters
// the tiles as one types, and a screenshot shows each thumbnail's colour where
// its tile is.
//
//   node gallery_browser_test.js <vestrak binary> <chromium binary>
'use strict';
const assert = require('node:assert/strict');
const childProcess = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const url = require('node:url');
const zlib = require('node:zlib');

const [vestrak, chromium] = process.argv.slice(2).map((p) => path.resolve(p));
const kViewport = {width: 1000, height: 700};

// An FSH texture of 32-bit images (format 0x7D, B G R A bytes), one colour each.
function makeFsh(images) {
  const blocks = images.map(({width, height, rgba}) => {
    const block = Buffer.alloc(16 + width * height * 4);
    block.writeUInt32LE(0x7D, 0);  // record id; no attached block
    block.writeUInt16LE(width, 4);
    block.writeUInt16LE(height, 6);
    for (let at = 16; at < block.length; at += 4) {
      block.set([rgba[2], rgba[1], rgba[0], rgba[3]], at);
    }
    return block;
  });
  const header = Buffer.alloc(16 + 8 * images.length);
  header.write('SHPI', 0, 'latin1');
  header.writeUInt32LE(images.length, 8);
  header.write('G264', 12, 'latin1');
  let offset = header.length;
  images.forEach(({name}, i) => {
    header.write(name, 16 + 8 * i, 'latin1');
    header.writeUInt32LE(offset, 20 + 8 * i);
    offset += blocks[i].length;
  });
  const fsh = Buffer.concat([header, ...blocks]);
  fsh.writeUInt32LE(fsh.length, 4);
  return fsh;
}

// The RGBA pixels of an 8-bit RGB or RGBA PNG, as Chromium writes screenshots.
function decodePng(png) {
  let at = 8, width = 0, height = 0, channels = 0;
  const data = [];
  while (at < png.length) {
    const length = png.readUInt32BE(at), type = png.toString('latin1', at + 4, at + 8);
    const body = png.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      assert.equal(body[8], 8, 'screenshot bit depth');
      channels = {2: 3, 6: 4}[body[9]];
      assert.ok(channels, `screenshot colour type ${body[9]}`);
    } else if (type === 'IDAT') {
      data.push(body);
    }
    at += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(data));
  const stride = width * channels, rows = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)], line = raw.subarray(y * (stride + 1) + 1);
    for (let x = 0; x < stride; ++x) {
      const a = x >= channels ? rows[y * stride + x - channels] : 0;
      const b = y > 0 ? rows[(y - 1) * stride + x] : 0;
      const c = x >= channels && y > 0 ? rows[(y - 1) * stride + x - channels] : 0;
      const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
      const predictor = [0, a, b, (a + b) >> 1, pa <= pb && pa <= pc ? a : pb <= pc ? b : c];
      rows[y * stride + x] = (line[x] + predictor[filter]) & 0xFF;
    }
  }
  return {width, height, pixel: (x, y) => [...rows.subarray((y * width + x) * channels,
                                                            (y * width + x) * channels + 3)]};
}

// The DevTools protocol over --remote-debugging-pipe: JSON messages, each ended
// by a NUL byte, written to the browser's fd 3 and read from its fd 4.
class DevTools {
  constructor(browser) {
    this.out = browser.stdio[3];
    this.nextId = 1;
    this.pending = new Map();
    this.listeners = [];
    let buffered = '';
    browser.stdio[4].on('data', (chunk) => {
      buffered += chunk.toString('utf8');
      let end;
      while ((end = buffered.indexOf('\0')) >= 0) {
        const message = JSON.parse(buffered.slice(0, end));
        buffered = buffered.slice(end + 1);
        const waiting = this.pending.get(message.id);
        if (waiting) {
          this.pending.delete(message.id);
          message.error ? waiting.reject(new Error(JSON.stringify(message.error)))
                        : waiting.resolve(message.result);
        } else if (message.method) {
          this.listeners.forEach((listen) => listen(message));
        }
      }
    });
  }
  send(method, params = {}, sessionId = undefined) {
    const id = this.nextId++;
    this.out.write(JSON.stringify({id, method, params, sessionId}) + '\0');
    return new Promise((resolve, reject) => this.pending.set(id, {resolve, reject}));
  }
  waitFor(method) {
    return new Promise((resolve) => this.listeners.push((m) => m.method === method && resolve(m)));
  }
}

async function main() {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'gallery-browser-'));
  const colours = {redd: [220, 30, 30, 255], grn0: [30, 200, 60, 255], blu0: [40, 60, 230, 255]};
  fs.mkdirSync(path.join(work, 'tex'));
  const texture = (name, bytes) => fs.writeFileSync(path.join(work, 'tex', name), bytes);
  // An entry name with markup in it must show as text: no image, no script.
  texture('red<img src=x onerror=alert(1)>.fsh',
          makeFsh([{name: 'redd', width: 32, height: 32, rgba: colours.redd}]));
  texture('two.fsh', makeFsh([{name: 'grn0', width: 48, height: 40, rgba: colours.grn0},
                              {name: 'blu0', width: 300, height: 150, rgba: colours.blu0}]));
  texture('broken.fsh', makeFsh([{name: 'bad0', width: 64, height: 64, rgba: [0, 0, 0, 255]}])
                            .subarray(0, 200));
  const run = (...args) => childProcess.execFileSync(vestrak, args, {cwd: work, encoding: 'utf8'});
  run('-createfs', 'fs', 'tex/*');
  run('--gallery', 'fs', 'gallery.html');

  const profile = path.join(work, 'profile');
  const browser = childProcess.spawn(chromium, [
    '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--remote-debugging-pipe', `--user-data-dir=${profile}`, 'about:blank',
  ], {stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe']});
  let browserLog = '';
  browser.stderr.on('data', (chunk) => { browserLog += chunk; });
  const giveUp = setTimeout(() => {
    browser.kill('SIGKILL');
    console.error('FAILED: the browser did not finish within 45 seconds\n' + browserLog);
    process.exit(1);
  }, 45000);

  try {
    const devtools = new DevTools(browser);
    const {targetId} = await devtools.send('Target.createTarget', {url: 'about:blank'});
    const {sessionId} = await devtools.send('Target.attachToTarget', {targetId, flatten: true});
    const page = (method, params) => devtools.send(method, params, sessionId);
    const evaluate = async (expression) =>
      (await page('Runtime.evaluate', {expression, returnByValue: true})).result.value;

    const problems = [];
    devtools.listeners.push((m) => {
      if (m.method === 'Runtime.exceptionThrown') {
        problems.push('exception: ' + m.params.exceptionDetails.text);
      } else if (m.method === 'Runtime.consoleAPICalled' && m.params.type === 'error') {
        problems.push('console.error: ' + JSON.stringify(m.params.args));
      } else if (m.method === 'Log.entryAdded' && m.params.entry.level === 'error') {
        problems.push('log: ' + m.params.entry.text);
      } else if (m.method === 'Page.javascriptDialogOpening') {
        problems.push('dialog: ' + m.params.message);
        page('Page.handleJavaScriptDialog', {accept: true});
      }
    });
    await Promise.all(['Runtime.enable', 'Log.enable', 'Page.enable'].map((m) => page(m)));
    await page('Emulation.setDeviceMetricsOverride',
               {...kViewport, deviceScaleFactor: 1, mobile: false});
    const loaded = devtools.waitFor('Page.loadEventFired');
    await page('Page.navigate', {url: url.pathToFileURL(path.join(work, 'gallery.html')).href});
    await loaded;

    // Every thumbnail decoded (lazy images in view load just after the page).
    let shownImages = 0;
    for (let tries = 0; tries < 100 && shownImages < 3; ++tries) {
      shownImages = await evaluate(
          '[...document.images].filter((i) => i.complete && i.naturalWidth > 0).length');
      if (shownImages < 3) await new Promise((resolve) => setTimeout(resolve, 100));
    }
    assert.equal(shownImages, 3, 'thumbnails shown');
    assert.equal(await evaluate('document.images.length'), 3, 'images on the page');
    assert.equal(await evaluate('document.querySelectorAll(".tile.failed").length'), 1,
                 'tiles of images that cannot be shown');
    assert.match(await evaluate('document.body.innerText'), /red<img src=x onerror=alert\(1\)>/);

    const visibleTiles = () =>
      evaluate('[...document.querySelectorAll(".tile")].filter((t) => t.getClientRects().length).length');
    const type = async (text) => {
      for (const key of text) {
        await page('Input.dispatchKeyEvent', {type: 'keyDown', text: key, key});
        await page('Input.dispatchKeyEvent', {type: 'keyUp', key});
      }
    };
    const clear = async () => {
      await evaluate('document.getElementById("search").select()');
      await page('Input.dispatchKeyEvent',
                 {type: 'rawKeyDown', key: 'Backspace', windowsVirtualKeyCode: 8});
      await page('Input.dispatchKeyEvent', {type: 'keyUp', key: 'Backspace'});
    };
    await evaluate('document.getElementById("search").focus()');
    assert.equal(await visibleTiles(), 4, 'tiles before a search');
    // [text typed, tiles shown]; '' clears the box.
    const searches = [['GRN', 1], [' two.fsh', 1], ['', 4], ['two.fsh', 2], ['', 4],
                      ['300x150', 1], ['', 4], ['dxt', 0], ['', 4], ['broken', 1], ['', 4]];
    for (const [text, expected] of searches) {
      text ? await type(text) : await clear();
      assert.equal(await visibleTiles(), expected, `tiles shown after typing "${text}"`);
    }
    assert.equal(await evaluate('document.getElementById("search").value'), '');

    const shot = await page('Page.captureScreenshot', {format: 'png'});
    const screen = decodePng(Buffer.from(shot.data, 'base64'));
    fs.writeFileSync(path.join(work, 'screenshot.png'), Buffer.from(shot.data, 'base64'));
    assert.deepEqual([screen.width, screen.height], [kViewport.width, kViewport.height]);
    const boxes = await evaluate(`[...document.images].map((i) => {
        const r = i.getBoundingClientRect();
        return {name: i.alt, x: r.x, y: r.y, width: r.width, height: r.height};
      })`);
    for (const box of boxes) {
      assert.ok(box.width > 0 && box.y + box.height < kViewport.height, `${box.name} in view`);
      for (const [fx, fy] of [[0.2, 0.2], [0.5, 0.5], [0.8, 0.8]]) {
        const pixel = screen.pixel(Math.floor(box.x + fx * box.width),
                                   Math.floor(box.y + fy * box.height));
        const want = colours[box.name].slice(0, 3);
        assert.ok(pixel.every((v, i) => Math.abs(v - want[i]) <= 3),
                  `${box.name} at ${fx},${fy}: screenshot ${pixel}, want ${want}`);
      }
    }
    assert.deepEqual(boxes.map((b) => [b.name, b.width, b.height]),
                     [['redd', 32, 32], ['grn0', 48, 40], ['blu0', 96, 48]]);
    // Between the tiles the page's background, not a thumbnail's colour.
    assert.ok(!Object.values(colours).some((c) => c.slice(0, 3).every(
        (v, i) => Math.abs(v - screen.pixel(2, kViewport.height - 2)[i]) <= 3)));
    assert.deepEqual(problems, [], 'console errors');

    const exited = new Promise((resolve) => browser.once('exit', resolve));
    await devtools.send('Browser.close').catch(() => {});
    await exited;
    fs.rmSync(work, {recursive: true, force: true});
    console.log('gallery page: 3 thumbnails, search and screenshot checked in Chromium');
  } catch (error) {
    console.error(`the page, its screenshot and the browser's profile stay in ${work}`);
    throw error;
  } finally {
    clearTimeout(giveUp);
    browser.kill();
  }
}

main().catch((error) => {
  console.error('FAILED: ' + (error.stack || error));
  process.exit(1);
});
