// A module that awaits at its top level before it tells the baseline section that it ran.
const value = await new Promise((resolve) => setTimeout(() => resolve(42), 0));
window.tarnixTopLevelAwait = value === 42;
window.dispatchEvent(new Event('tarnix-top-level-await'));
