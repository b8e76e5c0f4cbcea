// Keeps the player working offline: every file is fetched from the network
// when it can be (so a new build is always taken) and from the copy kept
// here when it cannot.
const CACHE = 'vornfilm-player';
const SITE = [
  './', 'index.html', 'app.js', 'style.css', 'favicon.svg', 'vorn-film.js', 'vorn-film.wasm', 'demo.film',
];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(SITE)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => event.waitUntil(self.clients.claim()));

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(
    fetch(request)
      .then((response) => {
        if (response.ok) {
          const copy = response.clone();
          caches.open(CACHE).then((cache) => cache.put(request, copy));
        }
        return response;
      })
      .catch(() => caches.match(request, { ignoreSearch: true }).then((kept) => kept || Response.error())),
  );
});
