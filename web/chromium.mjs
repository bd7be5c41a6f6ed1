// Debian's Chromium, headless, through playwright-core: WebGL on
// SwiftShader (no GPU here), and a page of 800 x 600.
import {chromium} from 'playwright-core';

export async function openBrowser() {
    return chromium.launch({
        executablePath: process.env.VELV_CHROMIUM || '/usr/bin/chromium',
        headless: true,
        args: ['--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--ignore-gpu-blocklist', '--no-sandbox'],
    });
}

// Before the page's scripts run: a tap on the audio the program hands to
// the browser (SDL's script processor). From the first sound on (the
// soundtrack's start, show time 0) it counts the seconds of sound handed
// over (window.velvAudioFed, which the show's clock counts too: the bytes
// the output took) and notes the audio context's time at which that first
// sound plays (window.velvAudioStart).
function tapAudio() {
    const create = AudioContext.prototype.createScriptProcessor;
    AudioContext.prototype.createScriptProcessor = function (...args) {
        const node = create.apply(this, args);
        let handler = null;
        node.onaudioprocess = (event) => {
            if (handler) handler(event);
            const buffer = event.outputBuffer;
            if (window.velvAudioStart === undefined) {
                const first = buffer.getChannelData(0).findIndex((sample) => sample !== 0);
                if (first < 0) return;
                window.velvAudioStart = event.playbackTime + first / buffer.sampleRate;
                window.velvAudioFed = (buffer.length - first) / buffer.sampleRate;
                return;
            }
            window.velvAudioFed += buffer.length / buffer.sampleRate;
        };
        Object.defineProperty(node, 'onaudioprocess', {set: (h) => (handler = h), get: () => handler});
        return node;
    };
}

// Before the page's scripts run: the canvas keeps its last frame
// (preserveDrawingBuffer), so that a look at its pixels between frames sees
// what is on screen.
export function keepFrames() {
    const getContext = HTMLCanvasElement.prototype.getContext;
    HTMLCanvasElement.prototype.getContext = function (type, attributes) {
        return getContext.call(this, type, {...(attributes || {}), preserveDrawingBuffer: true});
    };
}

// The mean colour (0 to 255 each) of what the page's canvas shows now.
export function canvasMean(page) {
    return page.evaluate(() => {
        const canvas = document.getElementById('canvas');
        const gl = canvas.getContext('webgl') || canvas.getContext('webgl2');
        const width = gl.drawingBufferWidth;
        const height = gl.drawingBufferHeight;
        const pixels = new Uint8Array(width * height * 4);
        gl.readPixels(0, 0, width, height, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
        const sum = [0, 0, 0];
        for (let i = 0; i < pixels.length; i += 4) {
            sum[0] += pixels[i];
            sum[1] += pixels[i + 1];
            sum[2] += pixels[i + 2];
        }
        return sum.map((value) => value / (width * height));
    });
}

// Opens the page with the audio tap and any other SCRIPTS run before its own.
export async function openPage(browser, url, ...scripts) {
    const page = await browser.newPage({viewport: {width: 800, height: 600}});
    for (const script of [tapAudio, ...scripts]) await page.addInitScript(script);
    await page.goto(url);
    return page;
}

// The audio context's state and position (seconds), the soundtrack's start
// on it and the sound handed over since (undefined until it started), and
// the page's clock.
export function audioClock(page) {
    return page.evaluate(() => {
        const context = Module.SDL2 && Module.SDL2.audioContext;
        if (!context) return null;
        return {state: context.state, time: context.currentTime, start: window.velvAudioStart,
                fed: window.velvAudioFed, now: performance.now() / 1000};
    });
}
