// The page around the show: loads the archive (with a bar) and runs the
// program at once: it shows its title picture, loads the pictures and waits
// for a click or a key before its soundtrack and clock start (browsers start
// sound only after one; WebSound.cpp). The page shows the engine's error
// texts and says when the show ended. The program reads velv.rar from its
// in-memory file system, where the page puts the archive it loaded; an
// archive the user chooses is kept in the browser's storage and the page
// opens again with it (?picked), since a running program keeps its archive.
'use strict';

const page = {
    canvas: document.getElementById('canvas'),
    panel: document.getElementById('panel'),
    bar: document.getElementById('bar'),
    status: document.getElementById('status'),
    errors: document.getElementById('errors'),
    choose: document.getElementById('choose'),
    controls: document.getElementById('controls'),
    archive: null,  // the bytes of velv.rar
    archiveName: null,  // a chosen archive's file name
    ready: false,  // the runtime is there
    running: false,  // the program runs
    gesture: false,  // the start gesture was seen
    ended: false,
    errorLines: [],
};

// The state the browser test reads.
window.velvanor = {state: 'loading', status: null, errors: page.errorLines, audio: null};

function setState(state, text) {
    window.velvanor.state = state;
    page.status.textContent = text;
}

function showErrors() {
    page.errors.hidden = page.errorLines.length === 0;
    page.errors.textContent = page.errorLines.join('\n');
}

var Module = {
    canvas: page.canvas,
    print: (line) => console.log(line),
    printErr: (line) => {
        console.error(line);
        page.errorLines.push(line);
        if (page.running) showErrors();
    },
    preRun: [() => {
        // Every box is answered at once: there is no one to ask in a page.
        ENV.VELVANOR_MESSAGEBOX = 'yes';
    }],
    onRuntimeInitialized: () => {
        page.ready = true;
        runProgram();
    },
    // The program waits for the gesture: its title picture is on screen.
    velvReady: () => {
        if (page.gesture || page.ended) return;
        document.body.classList.add('ready');
        const name = page.archiveName ? `${page.archiveName}: c` : 'C';
        setState('ready', `${name}lick or press a key to start.`);
    },
    velvGesture: false,
    onExit: (status) => ended(status),
    onAbort: (what) => {
        page.errorLines.push(String(what));
        ended(1);
    },
};

// A fault of the program (WebAssembly has no signals) ends it too.
window.addEventListener('error', (event) => {
    if (!page.running || page.ended) return;
    page.errorLines.push(String(event.message));
    ended(1);
});

function ended(status) {
    if (page.ended) return;
    page.ended = true;
    window.velvanor.status = status;
    document.body.classList.remove('ready');
    page.panel.hidden = false;
    page.controls.hidden = true;
    page.choose.hidden = true;
    showErrors();
    setState('ended', status === 0 ? 'The show has ended.' : 'The show ended with an error.');
    if (document.fullscreenElement) document.exitFullscreen();
}

// The program starts once the runtime and the archive are there.
function runProgram() {
    if (!page.ready || !page.archive || page.running) return;
    page.running = true;
    FS.writeFile('/velv.rar', page.archive);
    page.archive = null;
    page.canvas.focus();
    // The program's first argument is the query's "debug" (the debug keys
    // and the frame-rate line).
    const args = new URLSearchParams(location.search).has('debug') ? ['-Debug'] : [];
    callMain(args);
}

// The start gesture: the program's soundtrack may start (SDL resumes its
// audio context on the same gesture; so does the page, to be sure).
function start() {
    if (page.gesture || page.ended) return;
    page.gesture = true;
    Module.velvGesture = true;
    document.body.classList.remove('ready');
    page.panel.hidden = true;
    page.controls.hidden = false;
    window.velvanor.state = 'running';
    const audio = Module.SDL2 && Module.SDL2.audioContext;
    if (audio && audio.state === 'suspended') audio.resume();
    page.canvas.focus();
}

// The archive with its progress on the bar; ?archive=URL loads another.
async function loadArchive(url) {
    try {
        const response = await fetch(url);
        if (!response.ok) throw new Error(`${url}: ${response.status} ${response.statusText}`);
        const total = Number(response.headers.get('Content-Length')) || 0;
        const reader = response.body.getReader();
        const parts = [];
        let received = 0;
        for (;;) {
            const {done, value} = await reader.read();
            if (done) break;
            parts.push(value);
            received += value.length;
            if (total) page.bar.style.width = `${Math.min(100, (100 * received) / total)}%`;
        }
        const bytes = new Uint8Array(received);
        let at = 0;
        for (const part of parts) {
            bytes.set(part, at);
            at += part.length;
        }
        page.bar.style.width = '100%';
        page.archive = bytes;
        runProgram();
    } catch (error) {
        setState('failed', `Could not load the show: ${error.message}`);
    }
}

// A chosen archive: kept in the browser's storage (IndexedDB) for the
// page that opens next, which takes it out again.
const kStore = 'archives';

function openStore() {
    return new Promise((resolve, reject) => {
        const request = indexedDB.open('velvanor', 1);
        request.onupgradeneeded = () => request.result.createObjectStore(kStore);
        request.onsuccess = () => resolve(request.result);
        request.onerror = () => reject(request.error);
    });
}

async function storeArchive(name, bytes) {
    const db = await openStore();
    await new Promise((resolve, reject) => {
        const transaction = db.transaction(kStore, 'readwrite');
        transaction.objectStore(kStore).put({name, bytes}, 'picked');
        transaction.oncomplete = resolve;
        transaction.onerror = () => reject(transaction.error);
    });
    db.close();
}

async function takeStoredArchive() {
    const db = await openStore();
    const picked = await new Promise((resolve, reject) => {
        const transaction = db.transaction(kStore, 'readwrite');
        const store = transaction.objectStore(kStore);
        const request = store.get('picked');
        store.delete('picked');
        transaction.oncomplete = () => resolve(request.result);
        transaction.onerror = () => reject(transaction.error);
    });
    db.close();
    if (!picked) throw new Error('the chosen archive is no longer there; choose it again');
    return picked;
}

function takeFile(file) {
    if (!file || page.gesture || page.ended) return;
    setState('loading', `Opening ${file.name}\u2026`);
    file.arrayBuffer()
        .then((buffer) => storeArchive(file.name, new Uint8Array(buffer)))
        .then(() => {
            const query = new URLSearchParams(location.search);
            query.delete('archive');
            query.set('picked', '');
            location.search = query.toString();
        })
        .catch((error) => setState('failed', `Could not open ${file.name}: ${error.message || error}`));
}

document.getElementById('archive').addEventListener('change', (event) => takeFile(event.target.files[0]));
document.addEventListener('dragover', (event) => {
    event.preventDefault();
    document.body.classList.add('dragging');
});
document.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
document.addEventListener('drop', (event) => {
    event.preventDefault();
    document.body.classList.remove('dragging');
    takeFile(event.dataTransfer.files[0]);
});

// The start gesture: a click on the page (not on the picker) or a key.
document.addEventListener('click', (event) => {
    if (event.target.closest('#choose') || event.target.closest('#controls')) return;
    start();
});
document.addEventListener('keydown', () => start());

// The page's stop is Escape, as the show has it.
document.getElementById('stop').addEventListener('click', () => {
    for (const type of ['keydown', 'keyup'])
        window.dispatchEvent(new KeyboardEvent(type, {key: 'Escape', code: 'Escape', keyCode: 27, bubbles: true}));
});
document.getElementById('fullscreen').addEventListener('click', () => {
    document.documentElement.requestFullscreen().catch(() => {});
    page.canvas.focus();
});

const query = new URLSearchParams(location.search);
if (query.has('picked')) {
    // A reload of this address plays the served archive again.
    query.delete('picked');
    history.replaceState(null, '', query.toString() ? `?${query}` : location.pathname);
    takeStoredArchive()
        .then(({name, bytes}) => {
            page.archiveName = name;
            page.bar.style.width = '100%';
            page.archive = bytes;
            runProgram();
        })
        .catch((error) => setState('failed', `Could not load the show: ${error.message || error}`));
} else {
    loadArchive(query.get('archive') || 'velv.rar');
}
const program = document.createElement('script');
program.src = 'velvanor.js';
document.body.appendChild(program);
