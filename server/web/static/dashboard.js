// The operator's dashboard: /dashboard/data (the server's /metrics figures, one sample a
// second) fetched every second with the operator token and drawn with uPlot.
'use strict';
(function () {
  const status = document.getElementById('status');
  const numbers = document.getElementById('numbers');
  const chartsBox = document.getElementById('charts');
  const shown = [
    ['capsa_connections', 'open connections'],
    ['capsa_spectators', 'spectators'],
    ['capsa_rooms{state="playing"}', 'matches running'],
    ['capsa_rooms{state="waiting"}', 'rooms waiting'],
    ['capsa_events_relayed_total', 'events relayed'],
    ['capsa_events_refused_total', 'events refused'],
    ['capsa_storage_queued', 'storage queue'],
    ['capsa_storage_refused_total', 'storage refusals'],
  ];
  // [title, [metric, label, per second?]...]
  const charts = [
    ['Connections', [['capsa_connections', 'connections', false], ['capsa_spectators', 'spectators', false]]],
    ['Events per second', [['capsa_events_relayed_total', 'relayed/s', true], ['capsa_events_in_total', 'received/s', true]]],
    ['Matches', [['capsa_rooms{state="playing"}', 'running', false], ['capsa_rooms{state="waiting"}', 'waiting', false]]],
    ['Storage', [['capsa_storage_queued', 'queued', false], ['capsa_storage_refused_total', 'refused/s', true]]],
  ];
  const colours = ['#e8483b', '#3b8de8', '#f5a623'];
  let token = sessionStorage.getItem('capsa-operator-token') || '';
  let plots = null;

  function perSecond(t, v) {
    return v.map((x, i) => (i === 0 || x === null || v[i - 1] === null) ? null
      : Math.max(0, (x - v[i - 1]) / Math.max(0.001, (t[i] - t[i - 1]) / 1000)));
  }
  function seriesOf(data, name, rate) {
    const v = data.series[name] || data.t.map(() => null);
    return rate ? perSecond(data.t, v) : v;
  }
  function build(data) {
    plots = charts.map(([title, lines]) => {
      const box = document.createElement('div');
      box.className = 'chart';
      chartsBox.appendChild(box);
      return new uPlot({
        title, width: 440, height: 200,
        series: [{}].concat(lines.map(([, label], i) => ({ label, stroke: colours[i], width: 2 }))),
        axes: [{}, { size: 60 }],
      }, [[], ...lines.map(() => [])], box);
    });
  }
  function draw(data) {
    if (!plots) build(data);
    const t = data.t.map((ms) => ms / 1000);
    charts.forEach(([, lines], i) => plots[i].setData([t, ...lines.map(([name, , rate]) => seriesOf(data, name, rate))]));
    const body = numbers.tBodies[0];
    body.replaceChildren(...shown.map(([name, label]) => {
      const v = data.series[name];
      const tr = document.createElement('tr');
      const a = document.createElement('td');
      a.textContent = label;
      const b = document.createElement('td');
      b.className = 'value';
      b.dataset.metric = name;
      b.textContent = v && v.length && v[v.length - 1] !== null ? String(v[v.length - 1]) : '–';
      tr.append(a, b);
      return tr;
    }));
    numbers.hidden = false;
  }
  async function refresh() {
    if (!token) return;
    try {
      const res = await fetch('/dashboard/data', { headers: { Authorization: 'Bearer ' + token }, cache: 'no-store' });
      if (res.status === 403) {
        status.textContent = 'wrong operator token';
        token = '';
        sessionStorage.removeItem('capsa-operator-token');
        document.getElementById('login').hidden = false;
        return;
      }
      const data = await res.json();
      draw(data);
      status.textContent = 'live · ' + new Date(data.t[data.t.length - 1] || Date.now()).toLocaleTimeString();
      document.body.dataset.samples = String(data.t.length);
    } catch (e) {
      status.textContent = 'server unreachable; retrying';
    }
  }
  document.getElementById('login').addEventListener('submit', function (ev) {
    ev.preventDefault();
    token = document.getElementById('token').value.trim();
    sessionStorage.setItem('capsa-operator-token', token);
    document.getElementById('login').hidden = true;
    refresh();
  });
  if (token) document.getElementById('login').hidden = true;
  refresh();
  setInterval(refresh, 1000);
})();
