// A small notes app, rendered by its module as today's single-page applications are, styled
// with Tailwind's utility classes only. Its outcomes go to the demo backend's /beacon, so the
// request log tells what the engine made of it.
import './app.css';

// Three cards at fixed places: 24, 88 on the page, 112 px high, in three equal columns.
const CARDS = [
  { title: 'Today', text: 'Three notes to read', colour: 'bg-emerald-600' },
  { title: 'This week', text: 'Plan the release', colour: 'bg-sky-700' },
  { title: 'Later', text: 'Tidy the wiki', colour: 'bg-rose-700' },
];

function report(event, fields = {}) {
  const query = new URLSearchParams({ event, ...fields });
  return fetch(`/beacon?${query}`, { cache: 'no-store' }).catch(() => undefined);
}

function element(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

function render(root) {
  const main = element('main', 'p-6');
  main.append(element('h1', 'h-10 text-2xl font-semibold tracking-tight', 'Notes'));

  const grid = element('section', 'mt-6 grid grid-cols-3 gap-4');
  grid.setAttribute('aria-label', 'Lists');
  for (const card of CARDS) {
    const box = element('article', `h-28 rounded-2xl p-5 text-white ${card.colour}`);
    box.append(element('h2', 'text-lg font-semibold', card.title),
               element('p', 'mt-1 text-sm opacity-90', card.text));
    grid.append(box);
  }
  main.append(grid);

  const form = element('form', 'mt-6 flex gap-3');
  const input = element('input',
                        'h-11 flex-1 rounded-lg border border-slate-300 bg-white px-3 ' +
                        'focus:outline-2 focus:outline-sky-600');
  input.id = 'note';
  input.placeholder = 'Add a note';
  input.setAttribute('aria-label', 'New note');
  input.autocomplete = 'off';
  const add = element('button', 'h-11 rounded-lg bg-slate-900 px-5 font-medium text-white', 'Add');
  add.type = 'submit';
  form.append(input, add);
  main.append(form);

  const list = element('ul', 'mt-4 space-y-2');
  list.setAttribute('aria-label', 'Notes');
  main.append(list);

  form.addEventListener('submit', (event) => {
    event.preventDefault();
    const text = input.value;
    if (!text) return;
    list.prepend(element('li', 'rounded-lg bg-white px-3 py-2 shadow-sm', text));
    input.value = '';
    report('app-note', { text });
  });

  root.replaceChildren(main);
}

// What the engine made of the first card, and where the input is, however it was laid out:
// read once the page has loaded, since the module may run before the stylesheet has arrived.
function reportRendering() {
  const grid = document.querySelector('#app section');
  const style = getComputedStyle(grid.firstChild);
  const place = document.getElementById('note').getBoundingClientRect();
  report('app-rendered', {
    background: style.backgroundColor,
    radius: style.borderTopLeftRadius,
    display: getComputedStyle(grid).display,
    input: `${Math.round(place.left + place.width / 2)},${Math.round(place.top + place.height / 2)}`,
  });
}

render(document.getElementById('app'));
if (document.readyState === 'complete') {
  reportRendering();
} else {
  window.addEventListener('load', reportRendering, { once: true });
}
