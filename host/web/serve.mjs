// A static server of the site on 127.0.0.1, for scripts/web.sh and the
// browser test: the files of one folder, wasm with its MIME type (which
// streaming compilation needs), nothing cached, nothing outside the folder.
//
//   node host/web/serve.mjs SITE_DIR [PORT]     (PORT 0 or none: any free port)
import { createServer } from "node:http";
import { readFile } from "node:fs/promises";
import { extname, join, normalize, resolve, sep } from "node:path";
import { pathToFileURL } from "node:url";

const Types = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".mjs": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".wasm": "application/wasm",
  ".png": "image/png",
};

// Serves siteDir on 127.0.0.1:port; resolves to {url, close} once listening.
export function serveSite(siteDir, port = 0) {
  const root = resolve(siteDir);
  const server = createServer(async (request, response) => {
    const path = decodeURIComponent(new URL(request.url, "http://127.0.0.1").pathname);
    const file = normalize(join(root, path.endsWith("/") ? path + "index.html" : path));
    if (!file.startsWith(root + sep)) {
      response.writeHead(403).end();
      return;
    }
    try {
      const body = await readFile(file);
      response.writeHead(200, {
        "Content-Type": Types[extname(file)] || "application/octet-stream",
        "Cache-Control": "no-store",
      });
      response.end(body);
    } catch {
      response.writeHead(404, { "Content-Type": "text/plain" }).end("not found\n");
    }
  });
  return new Promise((resolvePromise, reject) => {
    server.once("error", reject);
    server.listen(port, "127.0.0.1", () => {
      const url = `http://127.0.0.1:${server.address().port}/`;
      resolvePromise({ url, close: () => new Promise((done) => server.close(done)) });
    });
  });
}

if (process.argv[1] && import.meta.url === pathToFileURL(resolve(process.argv[1])).href) {
  const [siteDir, port] = process.argv.slice(2);
  if (!siteDir) {
    console.error("usage: node serve.mjs SITE_DIR [PORT]");
    process.exit(2);
  }
  const { url } = await serveSite(siteDir, Number(port || 0));
  console.log(`serving ${siteDir} at ${url} (Ctrl-C ends)`);
}
