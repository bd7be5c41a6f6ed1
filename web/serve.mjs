// node web/serve.mjs FOLDER [PORT]: serves FOLDER on localhost (make
// serve-web), as any static server would; PORT 0 takes a free port. Prints
// the page's address. The page needs no special headers.
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';

const kTypes = {
    '.html': 'text/html; charset=utf-8',
    '.js': 'text/javascript; charset=utf-8',
    '.mjs': 'text/javascript; charset=utf-8',
    '.css': 'text/css; charset=utf-8',
    '.wasm': 'application/wasm',
    '.rar': 'application/octet-stream',
};

// Starts the server; resolves to its address once it listens. EXTRA maps
// more paths ('/other.rar') to files elsewhere.
export function serve(folder, port = 0, extra = {}) {
    const root = path.resolve(folder);
    const server = http.createServer((request, response) => {
        const name = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
        const file = extra[name] || path.join(root, name.endsWith('/') ? name + 'index.html' : name);
        if (!extra[name] && !file.startsWith(root + path.sep)) {
            response.writeHead(403).end();
            return;
        }
        fs.stat(file, (error, stat) => {
            if (error || !stat.isFile()) {
                response.writeHead(404, {'Content-Type': 'text/plain'}).end('not found\n');
                return;
            }
            response.writeHead(200, {
                'Content-Type': kTypes[path.extname(file)] || 'application/octet-stream',
                'Content-Length': stat.size,
                'Cache-Control': 'no-cache',
            });
            fs.createReadStream(file).pipe(response);
        });
    });
    return new Promise((resolve) => {
        server.listen(port, '127.0.0.1', () => resolve({server, url: `http://127.0.0.1:${server.address().port}/`}));
    });
}

if (import.meta.url === `file://${process.argv[1]}`) {
    const [folder, port] = process.argv.slice(2);
    if (!folder) {
        console.error('usage: node web/serve.mjs FOLDER [PORT]');
        process.exit(2);
    }
    const {url} = await serve(folder, Number(port || 8000));
    console.log(`Serving ${folder} at ${url} (Ctrl+C ends)`);
}
