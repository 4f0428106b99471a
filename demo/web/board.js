// The team board: a page built the way today's web applications are. Vue 3, loaded as an ES
// module, renders the members that the backend's /api/team answers to fetch, in a CSS grid;
// clicking a card marks it. Every outcome is reported to /beacon, so the request log tells it.

const VUE = '/vendor/vue.esm-browser.prod.js';

function report(event, fields = {}) {
  const query = new URLSearchParams({ event, ...fields });
  return fetch(`/beacon?${query}`, { cache: 'no-store' }).catch(() => undefined);
}

function showProblem(heading, text) {
  const app = document.getElementById('app');
  app.className = 'notice problem';
  app.replaceChildren(
    Object.assign(document.createElement('h2'), { textContent: heading }),
    Object.assign(document.createElement('p'), { textContent: text }));
}

async function loadTeam() {
  const response = await fetch('/api/team', { cache: 'no-store' });
  if (!response.ok) {
    throw new Error(`the backend answered ${response.status}`);
  }
  return response.json();
}

const template = `
  <section class="summary">
    {{ team.name }}: {{ onlineCount }} of {{ team.members.length }} online{{ selectedText }}
  </section>
  <ul class="grid">
    <li v-for="member in team.members" :key="member.name" class="card"
        :class="{ selected: member.name === selected }"
        :style="{ '--colour': member.colour }" @click="toggle(member.name)">
      <strong>{{ member.name }}</strong>
      <span>{{ member.role }}</span>
      <span class="state">{{ member.online ? 'online' : 'away' }}</span>
    </li>
  </ul>`;

async function start() {
  if (window.tarnixEngineTooOld) {
    return;
  }
  let vue;
  try {
    vue = await import(VUE);
  } catch (error) {
    showProblem('Vue is missing',
                'This demo was built without Vue 3. Run tools/install-deps.sh, then build again.');
    report('vue-missing');
    return;
  }
  let team;
  try {
    team = await loadTeam();
  } catch (error) {
    showProblem('The team could not be loaded', String(error?.message ?? error));
    report('team-failed', { error: String(error?.message ?? error) });
    return;
  }

  const { createApp, ref, computed } = vue;
  const app = createApp({
    template,
    setup() {
      const selected = ref(null);
      const onlineCount = computed(() => team.members.filter((m) => m.online).length);
      const selectedText = computed(() => (selected.value ? ` · ${selected.value} marked` : ''));
      const toggle = (name) => {
        selected.value = selected.value === name ? null : name;
        report('board-selected', { name: selected.value ?? '' });
      };
      return { team, selected, onlineCount, selectedText, toggle };
    },
    mounted() {
      const cards = [...document.querySelectorAll('#app .card')];
      const columns = new Set(cards.map((card) => card.offsetLeft)).size;
      report('board-rendered', { vue: vue.version, cards: cards.length, columns });
    },
  });
  document.getElementById('app').className = 'board';
  app.mount('#app');
}

start();
