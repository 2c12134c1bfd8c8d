// The spectators' page: the list of running matches, or one match (/watch/<code>), kept
// live over the read-only /watch namespace. Player texts go in as text nodes only.
'use strict';
(function () {
  const codeMatch = /^\/watch\/(\d{6})$/.exec(location.pathname);
  const code = codeMatch ? codeMatch[1] : '';
  const params = new URLSearchParams(location.search);
  const transports = params.get('transport') === 'polling' ? ['polling'] : ['websocket', 'polling'];
  const list = document.getElementById('matches');
  const empty = document.getElementById('empty');
  const status = document.getElementById('status');

  function el(tag, cls, text) {
    const e = document.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined) e.textContent = String(text);
    return e;
  }
  // Two letters become their flag; anything else is shown as it is, as text.
  function flag(country) {
    const c = String(country || '').toUpperCase();
    if (!/^[A-Z]{2}$/.test(c)) return c;
    return String.fromCodePoint(0x1f1e6 + c.charCodeAt(0) - 65, 0x1f1e6 + c.charCodeAt(1) - 65);
  }
  function clock(ms) {
    const s = Math.floor(ms / 1000);
    return Math.floor(s / 60) + ':' + String(s % 60).padStart(2, '0');
  }
  function side(seat, viruses) {
    const box = el('div', 'side');
    box.appendChild(el('span', 'flag', flag(seat.country)));
    box.appendChild(el('div', 'name', seat.name || 'player'));
    box.appendChild(el('div', 'left', seat.left));
    box.appendChild(el('div', 'label', 'viruses left'));
    const bar = el('div', 'bar');
    const fill = el('div');
    fill.style.width = (viruses > 0 ? Math.max(0, Math.min(100, 100 * seat.left / viruses)) : 0) + '%';
    bar.appendChild(fill);
    box.appendChild(bar);
    return box;
  }
  function card(m) {
    const li = el('li', 'match');
    li.dataset.code = m.code;
    const link = el('a');
    link.href = '/watch/' + encodeURIComponent(m.code);
    const head = el('div', 'head');
    head.appendChild(el('span', 'code', 'match ' + m.code + ' · ' + m.viruses + ' viruses'));
    const time = el('span', 'time', clock(m.runningMs));
    time.dataset.since = String(performance.now() - m.runningMs);
    head.appendChild(time);
    link.appendChild(head);
    const sides = el('div', 'sides');
    const seats = Array.isArray(m.seats) ? m.seats : [];
    if (seats[0]) sides.appendChild(side(seats[0], m.viruses));
    sides.appendChild(el('span', 'vs', 'vs'));
    if (seats[1]) sides.appendChild(side(seats[1], m.viruses));
    link.appendChild(sides);
    li.appendChild(link);
    return li;
  }
  function show(matches) {
    list.replaceChildren(...matches.map(card));
    empty.hidden = matches.length > 0;
    if (!matches.length && code) empty.textContent = 'Match ' + code + ' is not being played now (it may have ended).';
  }

  // The server sends a match again only when its counts change; the clocks run here.
  setInterval(function () {
    for (const t of document.querySelectorAll('.time')) t.textContent = clock(performance.now() - Number(t.dataset.since));
  }, 1000);

  const socket = io('/watch', { transports: transports, auth: code ? { room: code } : {} });
  socket.on('connect', function () {
    const name = socket.io.engine.transport.name;
    document.body.dataset.transport = name;
    status.textContent = 'live · ' + name;
    socket.io.engine.on('upgrade', function (t) {
      document.body.dataset.transport = t.name;
      status.textContent = 'live · ' + t.name;
    });
  });
  socket.on('disconnect', function () { status.textContent = 'reconnecting…'; });
  socket.on('matches', function (matches) { if (!code) show(Array.isArray(matches) ? matches : []); });
  socket.on('match', function (m) { if (code) show(m ? [m] : []); });
  socket.on('full', function () { status.textContent = 'too many spectators right now; try again soon'; });
})();
