// The show in headless Chromium against the native program on this machine:
// node bench/web/bench.mjs PAGE_FOLDER NATIVE_BUILD   (make bench-web)
//
// Frames per second at 800 x 600 over show time 5 to 20 s: in the page,
// the frames the program drew; natively, Mesa's own
// frame counter (GALLIUM_HUD's dump) of build/bin/velvanor on an Xvfb
// screen with Mesa's software renderer, as the tests run it. And how long
// the page takes to its first picture: from opening the page to its offer
// to start (the title on screen, the pictures loaded), and from the click
// to the first picture (the soundtrack's start). A benchmark never fails: it
// prints what it measured.
import {spawn} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import {serve} from '../../web/serve.mjs';
import {openBrowser, openPage, audioClock} from '../../web/chromium.mjs';

const [folder, native] = process.argv.slice(2);
if (!folder || !native) {
    console.error('usage: node bench/web/bench.mjs PAGE_FOLDER NATIVE_BUILD');
    process.exit(2);
}
const kFrom = 5;
const kTo = 20;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function until(predicate, seconds) {
    const end = Date.now() + seconds * 1000;
    while (Date.now() < end) {
        if (await predicate()) return true;
        await sleep(20);
    }
    return false;
}

// Counts the frames the program draws: the browser's tasks that drew
// (the program yields to the browser at every buffer swap).
function countFrames() {
    window.velvFrames = 0;
    let drawing = false;
    const mark = () => {
        if (drawing) return;
        drawing = true;
        window.velvFrames++;
        queueMicrotask(() => (drawing = false));
    };
    for (const type of [WebGLRenderingContext, WebGL2RenderingContext]) {
        for (const name of ['drawArrays', 'drawElements']) {
            const draw = type.prototype[name];
            type.prototype[name] = function (...args) {
                mark();
                return draw.apply(this, args);
            };
        }
    }
}

async function web() {
    const {server, url} = await serve(folder, 0);
    const browser = await openBrowser();
    try {
        const opened = Date.now();
        const page = await openPage(browser, url, countFrames);
        await until(async () => (await page.evaluate(() => window.velvanor.state)) === 'ready', 120);
        const ready = Date.now();
        await page.mouse.click(400, 300);
        // The first picture comes with the soundtrack's first sound.
        await until(async () => {
            const clock = await audioClock(page);
            return clock && clock.start !== undefined;
        }, 120);
        const started = Date.now();
        await sleep(kFrom * 1000);
        const c0 = await page.evaluate(() => [window.velvFrames, performance.now()]);
        await sleep((kTo - kFrom) * 1000);
        const c1 = await page.evaluate(() => [window.velvFrames, performance.now()]);
        return {
            fps: ((c1[0] - c0[0]) * 1000) / (c1[1] - c0[1]),
            load: (ready - opened) / 1000,
            start: (started - ready) / 1000,
        };
    } finally {
        await browser.close();
        server.close();
    }
}

async function nativeFps() {
    const dump = fs.mkdtempSync(path.join(os.tmpdir(), 'velv-bench-'));
    const env = {...process.env, GALLIUM_HUD: 'fps', GALLIUM_HUD_DUMP_DIR: dump, GALLIUM_HUD_PERIOD: '1',
                 LIBGL_ALWAYS_SOFTWARE: '1', SDL_AUDIODRIVER: 'disk', SDL_DISKAUDIOFILE: '/dev/null',
                 VELVANOR_MESSAGEBOX: 'yes'};
    const root = path.resolve(native, '..');
    const program = spawn(path.join(root, 'scripts/with-xvfb'), ['800x600', path.resolve(native, 'bin/velvanor')],
                          {env, cwd: path.resolve(native, 'bin'), stdio: 'ignore', detached: true});
    const ended = new Promise((resolve) => program.on('exit', resolve));
    await Promise.race([sleep((kTo + 3) * 1000), ended]);
    try {
        process.kill(-program.pid, 'SIGTERM');
    } catch {
        // It ended before (the values say how far it came).
    }
    await ended;
    const file = path.join(dump, 'fps');
    const values = fs.existsSync(file) ? fs.readFileSync(file, 'utf8').trim().split('\n').map(Number) : [];
    fs.rmSync(dump, {recursive: true, force: true});
    // One value a second from the window's first frame: the stretch of
    // the page's measure, give or take the loading.
    const stretch = values.slice(kFrom, kTo);
    return stretch.length ? stretch.reduce((a, b) => a + b, 0) / stretch.length : NaN;
}

const page = await web();
const desktop = await nativeFps();
console.log(`frames per second, 800 x 600, show time ${kFrom}-${kTo} s`);
console.log(`  headless Chromium (SwiftShader)  ${page.fps.toFixed(1)}`);
console.log(`  native (Mesa llvmpipe, Xvfb)     ${desktop.toFixed(1)}`);
console.log(`  page / native                    ${(page.fps / desktop).toFixed(2)}`);
console.log(`page opened to ready to start  ${page.load.toFixed(2)} s`);
console.log(`click to the first picture     ${page.start.toFixed(2)} s`);
