// What every client of the fault test sent and got, with times, and the checks on it.
'use strict';

const RESULTS = ['win.games.response', 'lose.games.response', 'disconnect.games.response'];

// One player of one match: its socket's whole story.
class PlayerLog {
  constructor(fbId, node) { Object.assign(this, { fbId, node, sid: null, got: [], eatsSent: [], writes: [], dropped: null }); }
  record(socket, t0) {
    socket.onAny((event, ...args) => this.got.push({ t: Date.now() - t0, event, body: args[0] }));
    socket.on('disconnect', (reason) => { if (reason !== 'io client disconnect') this.dropped = { t: Date.now() - t0, reason }; });
  }
  // Results told to this player about its rival `sid`.
  resultsFrom(sid) { return this.got.filter((g) => RESULTS.includes(g.event) && g.body && g.body.socketId === sid); }
  eatsFrom(sid) {
    return this.got.filter((g) => g.event === 'eat.monster.games.response' && g.body && g.body.socketId === sid)
      .map((g) => g.body.monster);
  }
}

// The checks over a schedule's matches. `victimOf(match)`: the match was ended by a node
// the schedule took out (killed, paused or cut from Redis beyond the expiry).
function check(matches, { victimOf, stored }) {
  const out = { matches: 0, perMatch: {}, contradictory: 0, noResult: 0, doubled: 0, outOfOrder: 0, lostRelays: 0,
                lostWrites: 0, dropped: 0, pairedTwice: 0, victimMatches: 0, problems: [] };
  const seats = new Map();
  for (const m of matches) {
    if (!m.started) continue;
    out.matches++;
    const { host, joiner } = m;
    for (const p of [host, joiner]) {
      if (seats.has(p.sid)) { out.pairedTwice++; out.problems.push(`${p.fbId} sits in two matches`); }
      seats.set(p.sid, m);
    }
    const results = host.resultsFrom(joiner.sid).length + joiner.resultsFrom(host.sid).length;
    out.perMatch[results] = (out.perMatch[results] || 0) + 1;
    const victim = victimOf(m);
    if (victim) out.victimMatches++;
    if (results > 1) { out.contradictory++; out.problems.push(`match ${m.room}: ${results} results`); }
    if (results === 0 && !victim) { out.noResult++; out.problems.push(`match ${m.room}: no result`); }
    for (const [from, to] of [[host, joiner], [joiner, host]]) {
      const got = to.eatsFrom(from.sid);
      const seen = new Set();
      let last = -1;
      for (const k of got) {
        if (seen.has(k)) out.doubled++;
        else if (k < last) out.outOfOrder++;
        seen.add(k);
        last = Math.max(last, k);
      }
      if (!victim) {
        const lost = from.eatsSent.filter((k) => !seen.has(k)).length;
        if (lost) out.problems.push(`match ${m.room}: ${lost} of ${from.eatsSent.length} eats from ${from.fbId} lost`);
        out.lostRelays += lost;
      }
      if (!victim && from.dropped) { out.dropped++; out.problems.push(`${from.fbId} dropped: ${from.dropped.reason}`); }
    }
  }
  if (out.doubled) out.problems.push(`${out.doubled} relays doubled`);
  if (out.outOfOrder) out.problems.push(`${out.outOfOrder} relays out of order`);
  // Every write acknowledged [true] is in the database.
  for (const m of matches)
    for (const p of [m.host, m.joiner])
      for (const w of p.writes)
        if (w.acked === true && !stored(w)) { out.lostWrites++; out.problems.push(`acknowledged ${w.kind} of ${p.fbId} lost`); }
  return out;
}

function failed(r) {
  return r.contradictory || r.noResult || r.doubled || r.outOfOrder || r.lostRelays || r.lostWrites || r.dropped || r.pairedTwice;
}

module.exports = { PlayerLog, check, failed, RESULTS };
