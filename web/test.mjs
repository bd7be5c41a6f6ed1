// The browser test: node web/test.mjs PAGE_FOLDER NATIVE_BUILD
//
// Serves the page (make web) on localhost and plays it in Debian's
// Chromium: the title picture, silent, until the start gesture, the loading
// bar full, then the pictures at the middle of windows of the
// time table (the canvas read back, judged as the end-to-end tests judge
// a screen: its mean colour, velvshown) by the audio context's clock since the soundtrack's
// first sound, so the sound and the pictures keep together,
// Escape ending the show; and an archive that lacks a picture, whose error
// the page shows in the engine's words.
import {test, before, after} from 'node:test';
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import {serve} from './serve.mjs';
import {openBrowser, openPage, audioClock, keepFrames, canvasMean} from './chromium.mjs';

const [folder, native] = process.argv.slice(2);
if (!folder || !native) {
    console.error('usage: node web/test.mjs PAGE_FOLDER NATIVE_BUILD');
    process.exit(2);
}
if (!fs.existsSync(path.join(folder, 'index.html')) || !fs.existsSync(path.join(folder, 'velvanor.wasm'))) {
    console.error(`test.mjs: no page in ${folder} (make web makes it)`);
    process.exit(1);
}
const bin = path.join(native, 'bin');
const assets = path.join(native, 'assets');

// When each picture comes on screen (seconds of show time): the end-to-end
// tests' expected values (tests/e2e/ShowChanges.h), typed again here.
const kChanges = [
    [0.0, '2.jpg'], [1.775, '3.jpg'], [3.501, '4.jpg'], [5.21, '5.jpg'], [6.914, '6.jpg'], [10.35, '7.jpg'],
    [13.778, '8.jpg'], [15.501, '1.jpg'], [17.213, '9.jpg'], [18.927, '10.jpg'], [20.641, '11.jpg'],
    [23.612, '12.jpg'], [25.907, '13.jpg'], [28.297, '14.jpg'], [32.718, '15.jpg'], [36.219, '16.jpg'],
    [39.761, '17.jpg'], [43.467, '18.jpg'], [46.811, '19.jpg'], [53.33, '20.jpg'], [55.935, '21.jpg'],
    [58.53, '22.jpg'], [61.049, '23.jpg'], [63.633, '24.jpg'], [66.282, '32.jpg'], [68.816, '25.jpg'],
    [71.389, '26.jpg'], [73.979, '27.jpg'], [76.61, '28.jpg'], [78.804, '29.jpg'], [81.104, '30.jpg'],
    [86.758, '31.jpg'], [93.529, 'kdv.jpg'],
];

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'velv-web-'));
let server, url, browser;

before(async () => {
    // The default pictures and soundtrack without the closing logo.
    const members = ['velv.jpg', ...Array.from({length: 32}, (_, i) => `${i + 1}.jpg`), 'from orlesk.mp3'];
    execFileSync(path.join(bin, 'velvpack'), ['create', '-m1', '-P', '-C', assets, path.join(scratch, 'nologo.rar'),
                                              ...members], {stdio: 'inherit'});
    // Every member, under another password than the pack password.
    execFileSync(path.join(bin, 'velvpack'), ['create', '-m1', '-p', 'not the password', '-C', assets,
                                              path.join(scratch, 'otherpw.rar'), ...members, 'kdv.jpg'],
                 {stdio: 'inherit'});
    ({server, url} = await serve(folder, 0, {
        '/nologo.rar': path.join(scratch, 'nologo.rar'),
        '/otherpw.rar': path.join(scratch, 'otherpw.rar'),
    }));
    browser = await openBrowser();
});

after(async () => {
    if (browser) await browser.close();
    if (server) server.close();
    fs.rmSync(scratch, {recursive: true, force: true});
});

// The picture the page shows, or '' when none: the canvas's pixels, read
// back between two frames.
async function shownPicture(page) {
    const mean = await canvasMean(page);
    return execFileSync(path.join(bin, 'velvshown'), mean.map(String)).toString().trim();
}

async function waitFor(what, predicate, seconds) {
    const end = Date.now() + seconds * 1000;
    for (;;) {
        const value = await predicate();
        if (value) return value;
        if (Date.now() > end) assert.fail(`timed out waiting for ${what}`);
        await new Promise((resolve) => setTimeout(resolve, 50));
    }
}

// The page's state; null while a page opens (again).
const state = (page) => page.evaluate(() => window.velvanor && window.velvanor.state).catch(() => null);

// Show time as the sound handed to the browser since the soundtrack began.
async function showTime(page) {
    const clock = await audioClock(page);
    return clock && clock.start !== undefined ? clock.fed : -1;
}

// Windows of the time table of 2.3 s and more from show time FROM on, each
// looked at about its middle until COUNT were judged. A look that did not
// lie within its window (a slow moment of the machine) is not judged, and
// the next window is tried.
async function judgeWindows(page, start, count) {
    let judged = 0;
    const skipped = [];
    for (let i = 0; i + 1 < kChanges.length && judged < count; i++) {
        const [from, picture] = kChanges[i];
        const to = kChanges[i + 1][0];
        if (to - from < 2.3 || from < start) continue;
        await waitFor(`show time ${from}`, async () => (await showTime(page)) >= (from + to) / 2, 90);
        const before = await showTime(page);
        const shown = await shownPicture(page);
        const after = await showTime(page);
        if (before <= from || after >= to) {
            skipped.push(`${before.toFixed(2)}-${after.toFixed(2)} s`);
            continue;
        }
        assert.equal(shown, picture, `between ${before} s and ${after} s of show time`);
        judged++;
    }
    return {count: judged, skipped};
}

test('the show plays after the start gesture, on its clock, and Escape ends it', async () => {
    const page = await openPage(browser, url, keepFrames);
    await waitFor('the page to offer the start', async () => (await state(page)) === 'ready', 120);
    assert.match(await page.textContent('#status'), /click or press a key to start/i);
    assert.equal(await page.$eval('#bar', (bar) => bar.style.width), '100%');
    assert.ok(await page.isHidden('#loading'), 'the loading bar over the title');
    // The program waits with its title on screen and makes no sound.
    assert.equal(await shownPicture(page), 'velv.jpg');
    await new Promise((resolve) => setTimeout(resolve, 500));
    assert.equal(await shownPicture(page), 'velv.jpg', 'the title picture after a while');
    // (Headless Chromium may let the audio context run without a gesture;
    // the soundtrack still waits for it.)
    const silent = await audioClock(page);
    assert.ok(!silent || silent.start === undefined, 'sound before the gesture');
    await page.mouse.click(400, 300);
    await waitFor('the soundtrack', async () => (await showTime(page)) >= 0, 120);
    const begun = await audioClock(page);
    assert.equal(begun.state, 'running');

    // Eight windows of the time table.
    const judged = await judgeWindows(page, 0, 8);
    assert.equal(judged.count, 8, `looks beyond their windows: ${judged.skipped.join(', ')}`);
    // The audio context's position runs at real time and keeps with the
    // show's clock: what it has played of the soundtrack stays the sound
    // handed over less a steady output delay.
    const clock = await audioClock(page);
    const rate = (clock.time - begun.time) / (clock.now - begun.now);
    assert.ok(rate > 0.97 && rate < 1.03, `the audio context ran at ${rate} of real time`);
    const delay = (c) => c.fed - (c.time - c.start);
    assert.ok(Math.abs(delay(clock) - delay(begun)) < 0.25,
              `the output delay went from ${delay(begun)} s to ${delay(clock)} s`);

    await page.keyboard.press('Escape');
    await waitFor('the end', async () => (await state(page)) === 'ended', 30);
    assert.equal(await page.evaluate(() => window.velvanor.status), 0);
    assert.equal(await page.textContent('#status'), 'The show has ended.');
    await page.close();
});

// A display mode in a page: the debug keys' modes (F2 640 x 480, F4
// 1024 x 768) are granted without a prompt, the canvas keeps the page's
// size (also once the page is resized) and the picture still covers it.
test('mode changes keep the page\'s size, without a prompt', async () => {
    const page = await openPage(browser, url + '?debug', keepFrames);
    await waitFor('the page to offer the start', async () => (await state(page)) === 'ready', 120);
    await page.setViewportSize({width: 1000, height: 700});
    await page.mouse.click(500, 350);
    await waitFor('the soundtrack', async () => (await showTime(page)) >= 0, 120);
    const buffer = () => page.$eval('#canvas', (canvas) => `${canvas.width} x ${canvas.height}`);
    await waitFor('the canvas at the page\'s size', async () => (await buffer()) === '1000 x 700', 30);
    for (const key of ['F2', 'F4']) {
        await page.keyboard.press(key);
        const judged = await judgeWindows(page, (await showTime(page)) + 0.5, 1);
        assert.equal(judged.count, 1, `after ${key}, looks beyond their windows: ${judged.skipped.join(', ')}`);
        assert.equal(await buffer(), '1000 x 700', `the canvas after ${key}`);
    }
    const errors = await page.evaluate(() => window.velvanor.errors.join('\n'));
    assert.doesNotMatch(errors, /Not Supported|Windowed Mode/);
    const log = await page.evaluate(() => FS.readFile('Debug.log', {encoding: 'utf8'}));
    assert.match(log, /SetFullScreen\( 640, 480, 32.*SetFullScreen\( 1024, 768, 16/s, 'the modes asked for');
    assert.doesNotMatch(log, /SetWindowed/, 'a windowed show');
    await page.close();
});

// Archives the engine cannot play, from the server (?archive=) and from the
// user's own disk (the page's file picker, after which the page opens again
// with it): the engine meets the fault while it loads, before any gesture,
// and the page shows its own text.
const broken = [
    {what: 'without the closing logo', archive: 'nologo.rar', way: 'served', member: 'kdv.jpg'},
    {what: 'without the closing logo', archive: 'nologo.rar', way: 'picked', member: 'kdv.jpg'},
    {what: 'under another password', archive: 'otherpw.rar', way: 'served', member: 'velv.jpg'},
];
for (const {what, archive, way, member} of broken) {
    test(`an archive ${what} (${way}) ends with the engine's error text`, async () => {
        const page = await openPage(browser, way === 'served' ? url + '?archive=' + archive : url);
        if (way === 'picked') {
            await waitFor('the default archive', async () => (await state(page)) === 'ready', 120);
            await page.setInputFiles('#archive', path.join(scratch, archive));
        }
        await waitFor('the end', async () => (await state(page)) === 'ended', 180);
        assert.equal(await page.evaluate(() => window.velvanor.status), 1);
        assert.ok((await page.textContent('#errors'))
                      .includes(`Error occured!: SYS_FILEPACK::Open(${member}) -> Can't unrar data from pak!`));
        if (way === 'picked') assert.doesNotMatch(page.url(), /picked/, 'a reload would look for the chosen archive');
        await page.close();
    });
}
