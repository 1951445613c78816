// The web build's checks in a real browser: Debian's chromium, headless, driven through
// puppeteer-core. Run by scripts/web.sh, which builds the pages, serves build-web/ on 127.0.0.1
// and measures the desktop program's frame period first:
//
//   node check.mjs URL OUTDIR JUDGE DESKTOP_FRAME_MS
//
// URL serves trisel.html, spokes.html, sketch.html, shapes.html, sound.html and audio-check.html;
// the pictures taken go to OUTDIR; JUDGE is the native trisel-web-judge, which holds them to the
// desktop tests' own expectations. Prints one line per check and the measured figures; exits with
// 0 when every check passed, 1 when one failed, 3 when the checks could not run. The browser's
// process id is written to OUTDIR/browser.pid as soon as it starts, so that the caller can end it
// should this process be killed.

import { execFileSync } from 'node:child_process';
import { mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

const [url, outDir, judge, desktopFrameArg] = process.argv.slice(2);
const desktopFrameMs = Number(desktopFrameArg);
if (!url || !outDir || !judge || !(desktopFrameMs > 0)) {
  console.error('usage: node check.mjs URL OUTDIR JUDGE DESKTOP_FRAME_MS');
  process.exit(3);
}
rmSync(outDir, { recursive: true, force: true });
mkdirSync(outDir, { recursive: true });

const kWidth = 640;
const kHeight = 480;
const kFramesPerDepth = 50;
// Row 240's white pixels at depths 0 to 5 (tests/harness/Depths.h): how the page's watch below
// tells the depths apart in the uploads; the pictures themselves go to the judge.
const kWhiteAtDepth = [640, 428, 288, 196, 140, 108];

let failures = 0;
function report(ok, what, detail = '') {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}${detail ? ': ' + detail : ''}`);
  if (!ok) {
    failures += 1;
  }
  return ok;
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Waits until `test` gives something truthy, polling every `every` ms for up to `limit` ms.
async function until(test, limit, every = 20) {
  const deadline = Date.now() + limit;
  for (;;) {
    const value = await test();
    if (value || Date.now() > deadline) {
      return value;
    }
    await sleep(every);
  }
}

// Put into every page before its own scripts: watches the frame buffer's uploads into WebGL (one
// per frame, SDL_UpdateTexture's texSubImage2D of the whole 640 x 480 buffer) and keeps each
// frame's time and the white pixels of its row 240. It reads what the program hands to WebGL and
// changes nothing.
function watchUploads(width, height) {
  const watch = { times: [], whites: [] };
  window.uploads = watch;
  const getContext = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function (type, attributes) {
    const gl = getContext.call(this, type, attributes);
    if (gl && typeof gl.texSubImage2D === 'function' && !gl.watched) {
      gl.watched = true;
      const upload = gl.texSubImage2D;
      gl.texSubImage2D = function (...args) {
        if (args.length >= 9 && args[4] === width && args[5] === height && args[8]) {
          const pixels = args[8];
          const start = (args.length >= 10 ? args[9] : 0) + (height / 2) * width * 4;
          let white = 0;
          for (let x = 0; x < width; ++x) {
            const i = start + 4 * x;
            white += pixels[i] === 255 && pixels[i + 1] === 255 && pixels[i + 2] === 255;
          }
          watch.times.push(performance.now());
          watch.whites.push(white);
        }
        return upload.apply(this, args);
      };
    }
    return gl;
  };
}

async function launch(extraArgs) {
  const browser = await puppeteer.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', ...extraArgs],
    defaultViewport: { width: 760, height: 640, deviceScaleFactor: 1 },
    protocolTimeout: 60000,
  });
  writeFileSync(path.join(outDir, 'browser.pid'), String(browser.process().pid));
  return browser;
}

async function open(browser, name, watches = []) {
  const page = await browser.newPage();
  await page.evaluateOnNewDocument(watchUploads, kWidth, kHeight);
  for (const watch of watches) {
    await page.evaluateOnNewDocument(watch);
  }
  const requests = [];
  page.on('request', (request) => requests.push(request.url()));
  await page.goto(`${url}/${name}.html`, { waitUntil: 'load' });
  return { page, requests };
}

const status = (page) => page.evaluate(() => document.body.dataset.status ?? null);
const outputLines = (page) =>
  page.evaluate(() => [...document.querySelectorAll('#output div')].map((d) => d.textContent));

// The canvas as it is shown on the page, saved as PNG. Taken within the viewport as it is: a
// picture beyond it would have the browser resize the page's view for a moment, and the pointer
// would leave the canvas and come back, which releases the buttons held (a window left).
async function shoot(page, file) {
  const box = await page.evaluate(() => {
    const r = document.getElementById('canvas').getBoundingClientRect();
    return { x: r.left, y: r.top, width: r.width, height: r.height };
  });
  await page.screenshot({ path: file, clip: box, type: 'png', captureBeyondViewport: false });
  return file;
}

function judgeDepths(files) {
  return execFileSync(judge, ['depths', ...files], { encoding: 'utf8' })
    .trim()
    .split('\n')
    .map((line) => line.slice(line.indexOf(' ') + 1));
}

// '' when the judge finds the picture in `file` exactly as `mode` and `args` say (see judge.cpp);
// else how it differs.
function judgePicture(mode, file, args) {
  try {
    execFileSync(judge, [mode, file, ...args.map(String)], { encoding: 'utf8' });
    return '';
  } catch (error) {
    if (error.status === 1) {
      return error.stdout.trim();
    }
    throw error;
  }
}

// The CPU time, in ms, used so far by every live process of the browser (its process group:
// puppeteer starts the browser as a group of its own).
function browserCpuMs(browserPid) {
  const kTickMs = 10;  // USER_HZ, 100 a second
  let ticks = 0;
  for (const entry of readdirSync('/proc')) {
    if (!/^[0-9]+$/.test(entry)) {
      continue;
    }
    let stat;
    try {
      stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
    } catch {
      continue;  // ended meanwhile
    }
    // After the command's closing parenthesis: state, ppid, pgrp, ..., utime (12th), stime.
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    if (Number(fields[2]) === browserPid) {
      ticks += Number(fields[11]) + Number(fields[12]);
    }
  }
  return ticks * kTickMs;
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};

// --- The program: pacing, the six depths, the title, a quit, an error, without WebGL ---------

// First run: nothing but the watch, so that nothing else competes with the frames while they
// are timed.
async function checkPacing(browser) {
  const { page, requests } = await open(browser, 'trisel');
  const reachedLast = await until(
    () => page.evaluate((last) => window.uploads.whites.includes(last), kWhiteAtDepth[5]),
    20000,
    100,
  );
  report(reachedLast, 'the program reaches depth 5 in the browser');
  // Steady state: depth 5 held, every frame still uploaded and presented.
  const pid = browser.process().pid;
  const cpuBefore = browserCpuMs(pid);
  const framesBefore = await page.evaluate(() => window.uploads.times.length);
  await sleep(3000);
  const cpuAfter = browserCpuMs(pid);
  const { times, whites } = await page.evaluate(() => window.uploads);
  const heldFrames = times.length - framesBefore;

  // When each depth first reached WebGL, and every frame's period.
  const firstAt = kWhiteAtDepth.map((white) => times[whites.indexOf(white)]);
  const stepMs = (firstAt[5] - firstAt[1]) / 4;
  const periods = times.slice(1).map((t, i) => t - times[i]);
  const desktopStepMs = desktopFrameMs * kFramesPerDepth;
  const ratio = stepMs / desktopStepMs;
  console.log(
    `browser: ${times.length} frames; frame period median ${median(periods).toFixed(2)} ms, ` +
      `mean ${((times.at(-1) - times[0]) / (times.length - 1)).toFixed(2)} ms; ` +
      `depth step ${stepMs.toFixed(1)} ms (desktop on the dummy driver: ${desktopStepMs.toFixed(1)} ms; ratio ` +
      `${ratio.toFixed(3)}); browser CPU ${((cpuAfter - cpuBefore) / heldFrames).toFixed(2)} ` +
      `ms per frame over ${heldFrames} frames held at depth 5`,
  );
  report(
    firstAt.every((t, i) => i === 0 || t > firstAt[i - 1]),
    'depths 0 to 5 reach WebGL in order',
    firstAt.map((t) => (t === undefined ? 'never' : t.toFixed(0))).join(', '),
  );
  report(
    Math.abs(ratio - 1) <= 0.1,
    'a depth step lasts as long as on the desktop (within 10 %)',
    `${stepMs.toFixed(1)} ms against ${desktopStepMs.toFixed(1)} ms`,
  );
  const elsewhere = requests.filter((r) => !r.startsWith(url + '/'));
  report(elsewhere.length === 0, 'the page fetches nothing from elsewhere', elsewhere.join(' '));
  await page.close();
}

// Second run: the pictures themselves, taken as the page shows them, then the close control.
async function checkPictures(browser) {
  const { page } = await open(browser, 'trisel');
  const shots = [];
  const started = Date.now();
  let heldSince = null;
  // Pictures as fast as the browser takes them, until depth 5 has been uploaded for a second.
  while (Date.now() - started < 30000) {
    shots.push(await shoot(page, path.join(outDir, `trisel-${String(shots.length).padStart(3, '0')}.png`)));
    const last = await page.evaluate((w) => window.uploads.whites.includes(w), kWhiteAtDepth[5]);
    heldSince = last ? (heldSince ?? Date.now()) : null;
    if (heldSince !== null && Date.now() - heldSince > 1000) {
      break;
    }
  }
  const verdicts = judgeDepths(shots);
  const seen = verdicts.filter((v, i) => i === 0 || v !== verdicts[i - 1]);
  const order = seen.filter((v) => v !== 'blank').join(' ');
  report(
    order === '0 1 2 3 4 5' && (seen[0] !== 'blank' || seen.indexOf('blank', 1) < 0),
    'the canvas shows depths 0 to 5 exactly, in order, every other pixel black',
    `${shots.length} pictures: ${seen.join(' | ')}`,
  );
  const title = await page.title();
  report(title === 'Trisel 7', 'the program titles the page "Trisel 7"', JSON.stringify(title));
  const size = await page.evaluate(() => {
    const c = document.getElementById('canvas');
    const r = c.getBoundingClientRect();
    return `${c.width}x${c.height} shown at ${r.width}x${r.height}`;
  });
  report(size === '640x480 shown at 640x480', 'the canvas is the program\'s size', size);
  await page.screenshot({ path: path.join(outDir, 'page.png') });

  await page.click('#close');
  const ended = await until(() => status(page), 5000);
  const lines = await outputLines(page);
  const stated = await page.$eval('#state', (e) => e.textContent);
  report(
    ended === '0' && lines.length === 0 && stated === 'The program ended with status 0.',
    'the close control ends the program with status 0, stated on the page, and nothing printed',
    `status ${ended}; "${stated}"; ${JSON.stringify(lines)}`,
  );
  const framesAfter = await page.evaluate(() => window.uploads.times.length);
  await sleep(200);
  report(
    framesAfter === (await page.evaluate(() => window.uploads.times.length)),
    'no frame comes after the end',
  );
  await page.close();
}

// Put into a page before its own scripts: keeps every context the page asks its canvases for, in
// order, each as TYPE and "made" or "refused".
function watchContexts() {
  window.contexts = [];
  const getContext = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function (type, attributes) {
    const context = getContext.call(this, type, attributes);
    window.contexts.push(`${type} ${context ? 'made' : 'refused'}`);
    return context;
  };
}

// Without WebGL no accelerated renderer can be made: the program runs on SDL's software renderer,
// which draws through the canvas's 2D context, and the page shows the same six depths, judged as
// they are shown (there are no uploads into WebGL to watch). Pictures are taken until the judge has
// seen depth 5 for a second, for up to 20 s; then the close control.
async function checkWithoutWebGL() {
  const browser = await launch(['--disable-webgl', '--disable-3d-apis']);
  try {
    const { page } = await open(browser, 'trisel', [watchContexts]);
    const verdicts = [];
    const started = Date.now();
    let heldSince = null;
    while (Date.now() - started < 20000) {
      const file = path.join(outDir, `no-webgl-${String(verdicts.length).padStart(3, '0')}.png`);
      verdicts.push(judgeDepths([await shoot(page, file)])[0]);
      heldSince = verdicts.at(-1) === '5' ? (heldSince ?? Date.now()) : null;
      if (heldSince !== null && Date.now() - heldSince > 1000) {
        break;
      }
    }
    const seen = verdicts.filter((v, i) => i === 0 || v !== verdicts[i - 1]);
    const order = seen.filter((v) => v !== 'blank').join(' ');
    report(
      order === '0 1 2 3 4 5' && (seen[0] !== 'blank' || seen.indexOf('blank', 1) < 0),
      'without WebGL: the canvas shows depths 0 to 5 exactly, in order, every other pixel black',
      `${verdicts.length} pictures: ${seen.join(' | ')}`,
    );
    const contexts = await page.evaluate(() => window.contexts);
    report(
      contexts.includes('2d made') &&
        contexts.every((c) => c === '2d made' || c.endsWith(' refused')),
      'without WebGL: the program draws through the canvas\'s 2D context, no WebGL one made',
      contexts.join(', '),
    );
    const running = await status(page);
    const lines = await outputLines(page);
    const stated = await page.$eval('#state', (e) => e.textContent);
    report(
      running === null && lines.length === 0 && stated === 'Running.',
      'without WebGL: the program runs on at depth 5, nothing printed',
      `status ${running}; "${stated}"; ${JSON.stringify(lines)}`,
    );
    await page.screenshot({ path: path.join(outDir, 'no-webgl.png') });

    await page.click('#close');
    const ended = await until(() => status(page), 5000);
    report(
      ended === '0' && (await outputLines(page)).length === 0,
      'without WebGL: the close control ends the program with status 0 and nothing printed',
      `status ${ended}; ${JSON.stringify(await outputLines(page))}`,
    );
  } finally {
    await browser.close();
  }
}

// Put into a page before its own scripts: its WebGL allows textures of at most 512 x 512 pixels,
// as a device's may (WebGL itself promises only 64): less than the program's 640 x 480 buffer.
function smallTextures() {
  const kLargest = 512;
  for (const gl of [WebGLRenderingContext, WebGL2RenderingContext]) {
    const getParameter = gl.prototype.getParameter;
    gl.prototype.getParameter = function (name) {
      return name === gl.MAX_TEXTURE_SIZE ? kLargest : getParameter.call(this, name);
    };
  }
}

// A checked SDL call that fails ends the program with its one error line, in plain sight on the
// page, and status 1. With textures too small, the renderer is made on WebGL and SDL_CreateTexture
// refuses the buffer's texture, with SDL's own message.
async function checkErrorLine(browser) {
  const { page } = await open(browser, 'trisel', [smallTextures]);
  const ended = await until(() => status(page), 15000);
  const lines = await outputLines(page);
  const errorLine = await page.evaluate(() => {
    const line = document.querySelector('#output div.error');
    if (!line) {
      return null;
    }
    const r = line.getBoundingClientRect();
    const style = getComputedStyle(line);
    return {
      onScreen: r.width > 0 && r.height > 0 && r.top >= 0 && r.bottom <= innerHeight,
      shown: style.visibility === 'visible' && style.display !== 'none',
    };
  });
  const stated = await page.$eval('#state', (e) => e.textContent);
  report(
    ended === '1' && lines.length === 1 &&
      lines[0] === 'Error in CSDL::CreateTexture : Texture dimensions are limited to 512x512',
    'with textures too small for the buffer: exactly the one error line and status 1',
    `status ${ended}; ${JSON.stringify(lines)}`,
  );
  report(
    errorLine !== null && errorLine.onScreen && errorLine.shown &&
      stated === 'The program ended with status 1.',
    'the error line is in plain sight on the page and the end is stated',
    `${JSON.stringify(errorLine)}; "${stated}"`,
  );
  await page.screenshot({ path: path.join(outDir, 'error-line.png') });
  await page.close();
}

// --- The examples under real pointer, wheel and key events -----------------------------------------

// The same moves as the desktop test (tests/e2e/test_spokes.cpp), in the canvas's coordinates.
const kPointerCases = [
  ['toward the top-right corner', 630, 20],
  ['almost straight down', 330, 470],
  ['down and left, a steep spoke 0', 5, 400],
  ['one pixel right of the centre', 321, 240],
  ['straight up from the centre', 320, 0],
  ['up and left, not on a diagonal', 100, 77],
  ['back to where it was two moves ago', 320, 0],
];

// Takes pictures of the canvas into OUTDIR/NAME.png until the judge finds one exactly as `mode`
// and `args` say, for up to `limit` ms: '' then, else how the last one differed.
async function shows(page, name, mode, args, limit) {
  let last = 'no picture';
  const shown = await until(
    async () => {
      last = judgePicture(mode, await shoot(page, path.join(outDir, `${name}.png`)), args);
      return last === '';
    },
    limit,
    0,
  );
  return shown ? '' : last;
}

// The canvas's top-left corner on the page.
const canvasAt = (page) =>
  page.evaluate(() => {
    const r = document.getElementById('canvas').getBoundingClientRect();
    return { x: r.left, y: r.top };
  });

async function checkSpokes(browser) {
  const { page } = await open(browser, 'spokes');
  // The pointer starts away from the canvas: the spokes point toward (0, 0).
  await page.mouse.move(750, 630);
  report(
    (await shows(page, 'spokes-start', 'spokes', [0, 0], 15000)) === '',
    'spokes: the first picture points toward the top-left corner',
  );
  report(
    (await page.title()) === 'Trisel spokes',
    'spokes: titled "Trisel spokes"',
    await page.title(),
  );
  const box = await canvasAt(page);
  for (const [what, x, y] of kPointerCases) {
    await page.mouse.move(box.x + x, box.y + y);
    const difference = await shows(page, 'spokes-moved', 'spokes', [x, y], 5000);
    report(difference === '', `spokes follow the pointer exactly: ${what} (${x}, ${y})`, difference);
  }
  await page.click('#close');
  const ended = await until(() => status(page), 5000);
  const lines = await outputLines(page);
  report(
    ended === '0' && lines.length === 1 && /^spokes: [0-9]+ frames, [0-9]+\.[0-9]{3} ms of work$/.test(lines[0]),
    'spokes: the close control ends it with status 0 and its one line on the page',
    `status ${ended}; ${JSON.stringify(lines)}`,
  );
  await page.close();
}

// The same session as the desktop test (tests/e2e/test_sketch.cpp), through every rule of the
// header comment of sketch.cpp, with the page's canvas judged after each step against the strokes
// and the status text the input made, and a save on S. A drag stays inside the canvas: a page hears the pointer only over its canvas,
// and leaving it releases the buttons, as a pointer leaving a window does.
async function checkSketch(browser) {
  const { page } = await open(browser, 'sketch');
  const box = await canvasAt(page);
  // The model: the swatch's colour, the current width, the message under the status text and
  // the strokes, each [colour, width, points], its points where the pointer was (the judge clamps
  // them as the example does).
  let colour = 0;
  let width = 1;
  let message = '';
  const strokes = [];
  const args = () => [
    colour,
    width,
    message,
    ...strokes.map(([c, w, points]) => [c, w, ...points].join(':')),
  ];
  let steps = 0;
  const expectShows = async (when) => {
    steps += 1;
    const difference = await shows(page, `sketch-${steps}`, 'sketch', args(), 5000);
    return report(difference === '', `sketch draws exactly the strokes its input made ${when}`, difference);
  };
  const move = (x, y) => page.mouse.move(box.x + x, box.y + y);
  const moveInStroke = async (x, y) => {
    await move(x, y);
    strokes.at(-1)[2].push(`${x},${y}`);
    await expectShows(`with the stroke at (${x}, ${y})`);
  };
  // One notch each: away from the user is the next colour, toward the user the one before.
  const notches = async (count) => {
    for (let i = 0; i < Math.abs(count); ++i) {
      await page.mouse.wheel({ deltaY: count > 0 ? -100 : 100 });
      await sleep(30);
    }
    colour = (((colour + count) % 8) + 8) % 8;
  };

  await page.mouse.move(750, 630);  // away from the canvas
  if (!(await expectShows('at the start: the white swatch on black'))) {
    await page.close();
    return;
  }
  report(
    (await page.title()) === 'Trisel sketch',
    'sketch: titled "Trisel sketch"',
    await page.title(),
  );

  // A white stroke of width 1 following the pointer.
  await move(100, 100);
  await page.mouse.down();
  strokes.push([0, 1, ['100,100']]);
  await expectShows('after the left press: a dot');
  for (const [x, y] of [[300, 150], [250, 400], [150, 479]]) {
    await moveInStroke(x, y);
  }
  // The release, then a notch away from the user (red): the swatch turning red shows a frame that
  // took the release, so the pointer moving on after that draws nothing.
  await page.mouse.up();
  await notches(1);
  await expectShows('after a notch away from the user');
  await move(500, 300);
  await sleep(300);
  await expectShows('after the release: the pointer alone draws nothing');

  // Width 3 typed, then three notches toward the user (magenta); a stroke out to the corner.
  await page.keyboard.type('3');
  width = 3;
  await notches(-3);
  await expectShows('after three notches toward the user');
  await move(400, 100);
  await page.mouse.down();
  strokes.push([colour, 3, ['400,100']]);
  await expectShows('after the second press');
  await moveInStroke(600, 50);
  await moveInStroke(639, 479);
  await page.mouse.up();
  await notches(1);
  await expectShows('after the second release and a notch (orange)');

  // A click makes a one-point stroke; Backspace takes it away again.
  await page.mouse.click(box.x + 500, box.y + 250);
  strokes.push([colour, 3, ['500,250']]);
  await expectShows('after a click');
  await page.keyboard.press('Backspace');
  strokes.pop();
  await expectShows('after Backspace');

  // Width 9 from the top-right corner to the top-left one, both clamped, its end under the
  // swatch; 0 and a letter typed change nothing. (The press is where its dot can be seen: a dot
  // at the top-left corner would lie wholly under the swatch.)
  await page.keyboard.type('90a');
  width = 9;
  await move(639, 0);
  await page.mouse.down();
  strokes.push([colour, 9, ['639,0']]);
  await expectShows('after a press in the top-right corner');
  await moveInStroke(0, 0);
  await page.mouse.up();

  // The right button clears every stroke; the colour stays.
  await page.mouse.click(box.x + 300, box.y + 300, { button: 'right' });
  strokes.length = 0;
  await expectShows('after the right click');

  // S saves the picture (into the page's memory file system) and says so under the status until
  // the colour changes; the program goes on as before.
  await page.keyboard.press('s');
  message = 'saved sketch.png';
  await expectShows('after S: the message under the status');
  await notches(1);
  message = '';
  await expectShows('after a notch: the message gone');

  // C copies the picture's description, V pastes it as a label at the brush: both through SDL's
  // own clipboard in the page's memory (SDL 2.26 has no browser clipboard). Pasted where the
  // status's second line goes, in the current colour, it shows exactly as that line would.
  await page.mouse.move(box.x + 14, box.y + 13);
  await page.keyboard.press('c');
  await page.keyboard.press('v');
  message = 'sketch 640x480, 0 strokes';
  await expectShows('after C and V: the description pasted under the status');
  await page.mouse.click(box.x + 14, box.y + 13, { button: 'right' });
  message = '';
  await expectShows('after the right click: the label gone');

  // Escape ends it: status 0, nothing printed.
  await page.keyboard.press('Escape');
  const ended = await until(() => status(page), 5000);
  const lines = await outputLines(page);
  report(
    ended === '0' && lines.length === 0,
    'sketch: Escape ends it with status 0 and nothing printed',
    `status ${ended}; ${JSON.stringify(lines)}`,
  );
  await page.close();
}

// The shapes example: its one still picture, exactly as the desktop's window shows it
// (tests/e2e/test_shapes.cpp), then the close control.
async function checkShapes(browser) {
  const { page } = await open(browser, 'shapes');
  const difference = await shows(page, 'shapes', 'shapes', [], 15000);
  report(difference === '', 'shapes: the canvas shows exactly the picture of the model', difference);
  report(
    (await page.title()) === 'Trisel shapes',
    'shapes: titled "Trisel shapes"',
    await page.title(),
  );
  await page.click('#close');
  const ended = await until(() => status(page), 5000);
  const lines = await outputLines(page);
  report(
    ended === '0' && lines.length === 0,
    'shapes: the close control ends it with status 0 and nothing printed',
    `status ${ended}; ${JSON.stringify(lines)}`,
  );
  await page.close();
}

// --- The sound: the device opens on Web Audio and its stream drains at the device's rate ----------

// The audio check (tools/web/audio_check) keeps the kit's stream fed and reports every 250 ms the
// frames the device has taken from it, at the page's clock. Over the reports from the first
// second on (the device started and steady), the frames taken per second must be the device's
// Rate() within kDrainTolerance: a device that runs slow or fast, a stream that runs dry (an
// underrun plays silence and takes nothing) or a context the browser holds suspended all fail it.
const kDrainTolerance = 0.02;
const kDrainFromMs = 1000;
async function checkAudio(browser) {
  const { page } = await open(browser, 'audio-check');
  // Web Audio's context while the program plays (SDL closes it with the device).
  const running = await until(
    () =>
      page.evaluate(() => {
        const lines = [...document.querySelectorAll('#output div')].map((d) => d.textContent);
        const context = window.Module?.SDL2?.audioContext;
        return lines.some((l) => l.includes(' drained ')) && context
          ? { state: context.state, sampleRate: context.sampleRate }
          : null;
      }),
    15000,
  );
  const ended = await until(() => status(page), 20000, 100);
  const lines = await outputLines(page);
  const opened = /^audio-check: open, rate ([0-9]+), buffer ([0-9]+)$/.exec(lines[0] ?? '');
  report(
    opened !== null && running !== null && running.state === 'running',
    'sound: the device opens on Web Audio, its context running',
    `${JSON.stringify(lines[0])}; context ${JSON.stringify(running)}`,
  );
  const reports = lines
    .map((l) => /^audio-check: at ([0-9.]+) ms, drained ([0-9]+) frames, queued ([0-9]+), open (yes|no)$/.exec(l))
    .filter((m) => m !== null)
    .map((m) => ({ ms: Number(m[1]), drained: Number(m[2]), queued: Number(m[3]), open: m[4] }));
  const steady = reports.filter((r) => r.ms >= kDrainFromMs);
  const rate = opened ? Number(opened[1]) : NaN;
  let drainRate = NaN;
  if (steady.length >= 2) {
    const [first, last] = [steady[0], steady.at(-1)];
    drainRate = ((last.drained - first.drained) * 1000) / (last.ms - first.ms);
    console.log(
      `sound: Rate() ${rate}, buffer ${opened?.[2]} frames, Web Audio at ${running?.sampleRate} Hz; ` +
        `${last.drained - first.drained} frames drained in ${(last.ms - first.ms).toFixed(1)} ms: ` +
        `${drainRate.toFixed(1)} frames/s (${((drainRate / rate - 1) * 100).toFixed(2)} %); ` +
        `queued between ${Math.min(...steady.map((r) => r.queued))} and ` +
        `${Math.max(...steady.map((r) => r.queued))} frames`,
    );
  }
  report(
    Math.abs(drainRate / rate - 1) <= kDrainTolerance,
    `sound: the queue drains at the device's rate (within ${kDrainTolerance * 100} %)`,
    `${drainRate.toFixed(1)} frames/s against Rate() ${rate}, over ${steady.length} reports`,
  );
  report(
    ended === '0' && reports.length > 0 && reports.every((r) => r.open === 'yes') &&
      lines.at(-1) === 'audio-check: done' && lines.length === reports.length + 2,
    'sound: the device stays open to the end, and the program ends with status 0',
    `status ${ended}; ${lines.length} lines, the last ${JSON.stringify(lines.at(-1))}`,
  );
  await page.close();
}

// Put into the sound example's page before its own scripts: watches every block that SDL's Web
// Audio driver hands to the browser (its ScriptProcessorNode's output buffers, after SDL's handler
// filled them) and keeps how many there were and the largest sample, by magnitude, since the last
// reset. It reads what goes out and changes nothing.
function watchAudioOut() {
  const watch = { blocks: 0, peak: 0 };
  window.audioOut = watch;
  const handlerProperty = Object.getOwnPropertyDescriptor(ScriptProcessorNode.prototype, 'onaudioprocess');
  const create = AudioContext.prototype.createScriptProcessor;
  AudioContext.prototype.createScriptProcessor = function (...args) {
    const node = create.apply(this, args);
    let handler = null;
    Object.defineProperty(node, 'onaudioprocess', {
      get: () => handler,
      set: (h) => {
        handler = h;
        handlerProperty.set.call(node, function (event) {
          const result = h.call(this, event);
          for (let c = 0; c < event.outputBuffer.numberOfChannels; ++c) {
            for (const v of event.outputBuffer.getChannelData(c)) {
              watch.peak = Math.max(watch.peak, Math.abs(v));
            }
          }
          watch.blocks += 1;
          return result;
        });
      },
    });
    return node;
  };
}

// The sound example (examples/sound.cpp) in the browser: its audio runs on Web Audio, silent
// while nothing plays (the page has no loop files: their keys stay silent), a note on key A
// (a quarter of full scale at most) reaches the browser's output, and the close control ends it
// with status 0 and nothing printed.
async function checkSoundExample(browser) {
  const { page } = await open(browser, 'sound', [watchAudioOut]);
  const running = await until(
    () =>
      page.evaluate(() => {
        const context = window.Module?.SDL2?.audioContext;
        return context?.state === 'running' && window.audioOut.blocks >= 4 ? context.sampleRate : null;
      }),
    15000,
  );
  report(running !== null, 'sound example: its audio runs on Web Audio', `context at ${running} Hz`);
  report(
    (await page.title()) === 'Trisel sound',
    'sound example: titled "Trisel sound"',
    await page.title(),
  );
  const silent = await page.evaluate(() => window.audioOut);
  await page.focus('#canvas');
  await page.evaluate(() => {
    window.audioOut.peak = 0;
  });
  await page.keyboard.press('KeyA');
  const peak = await until(
    () => page.evaluate(() => (window.audioOut.peak > 0 ? window.audioOut.peak : null)),
    3000,
  );
  report(
    silent.peak === 0 && peak > 0.1 && peak <= 0.3,
    'sound example: silent until a key, then the note reaches the browser\'s output',
    `peak before ${silent.peak} over ${silent.blocks} blocks, after key A ${peak}`,
  );
  await page.click('#close');
  const ended = await until(() => status(page), 5000);
  const lines = await outputLines(page);
  report(
    ended === '0' && lines.length === 0,
    'sound example: the close control ends it with status 0 and nothing printed',
    `status ${ended}; ${JSON.stringify(lines)}`,
  );
  await page.close();
}

try {
  // Web Audio starts without a user's gesture: the sound check has no one to click.
  const browser = await launch([
    '--enable-unsafe-swiftshader',
    '--autoplay-policy=no-user-gesture-required',
  ]);
  try {
    await checkPacing(browser);
    await checkPictures(browser);
    await checkErrorLine(browser);
    await checkSpokes(browser);
    await checkSketch(browser);
    await checkShapes(browser);
    await checkAudio(browser);
    await checkSoundExample(browser);
  } finally {
    await browser.close();
  }
  await checkWithoutWebGL();
} catch (error) {
  console.error(`check.mjs: the checks could not run: ${error.stack ?? error}`);
  process.exit(3);
}
console.log(failures === 0 ? 'every browser check passed' : `${failures} browser checks failed`);
process.exit(failures === 0 ? 0 : 1);
