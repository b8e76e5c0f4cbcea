// A static file server for the built page, on this machine only.
//   node web/serve.mjs [DIR] [--port N] [--no-isolation]   (port 0: any free port)
// Prints the address once it listens. Pages are served cross-origin isolated
// (the film element then hands its sound to the worklet through shared
// memory); --no-isolation leaves the headers out.
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { extname, join, normalize, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8', '.wasm': 'application/wasm', '.png': 'image/png', '.json': 'application/json',
  '.film': 'application/octet-stream', '.svg': 'image/svg+xml',
};
const ISOLATION = { 'Cross-Origin-Opener-Policy': 'same-origin', 'Cross-Origin-Embedder-Policy': 'require-corp' };

export function serve(directory, port = 8000, { host = '127.0.0.1', isolated = true } = {}) {
  const root = resolve(directory);
  const server = createServer(async (request, response) => {
    let path = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    if (path.endsWith('/')) path += 'index.html';
    const file = normalize(join(root, path));
    if (file !== root && !file.startsWith(root + sep)) {
      response.writeHead(403).end();
      return;
    }
    try {
      const body = await readFile(file);
      const type = TYPES[extname(file)] ?? 'application/octet-stream';
      response.writeHead(200, { 'Content-Type': type, 'Cache-Control': 'no-cache', ...(isolated ? ISOLATION : {}) });
      response.end(body);
    } catch {
      response.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found\n');
    }
  });
  return new Promise((done, fail) => {
    server.once('error', fail);
    server.listen(port, host, () => done(server));
  });
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const args = process.argv.slice(2);
  const portAt = args.indexOf('--port');
  const port = portAt >= 0 ? Number(args.splice(portAt, 2)[1]) : 8000;
  const plainAt = args.indexOf('--no-isolation');
  if (plainAt >= 0) args.splice(plainAt, 1);
  const directory = args[0] ?? join(fileURLToPath(new URL('..', import.meta.url)), 'build', 'web', 'dist');
  const server = await serve(directory, port, { isolated: plainAt < 0 });
  console.log(`serving ${directory} at http://127.0.0.1:${server.address().port}/`);
}
