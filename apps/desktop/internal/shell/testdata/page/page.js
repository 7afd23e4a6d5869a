'use strict';

// Scenarios of the window test. The test's shell names the scenario, carries
// out the native steps (real clicks and keys, menu items) and prints what the
// page reports.

const App = window.quillmere.App;
const byId = (id) => document.getElementById(id);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const report = (text) => App.Report(String(text));
const describe = (value) => (value === undefined ? 'undefined' : JSON.stringify(value));

// Native input reaches the page some time after the harness has sent it;
// these wait until it has arrived.
function arrival(target, type, matches = () => true) {
  return new Promise((resolve, reject) => {
    const onEvent = (event) => {
      if (matches(event)) finish(resolve);
    };
    const timer = setTimeout(() => finish(() => reject(new Error(`no ${type} arrived`))), 10000);
    function finish(settle) {
      clearTimeout(timer);
      target.removeEventListener(type, onEvent, true);
      settle();
    }
    target.addEventListener(type, onEvent, true);
  });
}

async function clickOn(id) {
  const target = byId(id);
  const clicked = arrival(target, 'click');
  const box = target.getBoundingClientRect();
  await App.ClickAt(Math.round(box.left + box.width / 2), Math.round(box.top + box.height / 2));
  await clicked;
}

// A key that does nothing, pressed after the others: once the page has seen
// it, it has seen them all.
const kMarker = 'Pause';

async function pressKeys(...names) {
  const marked = arrival(document, 'keydown', (event) => event.key === kMarker);
  await App.Keys([...names, kMarker]);
  await marked;
}

async function type(text) {
  const marked = arrival(document, 'keydown', (event) => event.key === kMarker);
  await App.Type(text);
  await App.Keys([kMarker]);
  await marked;
}

// The editor's text once it has stopped changing, so that a key or command
// acting twice shows its second effect as well.
async function settledText() {
  const editor = byId('editor');
  let last = editor.textContent;
  let since = Date.now();
  const end = Date.now() + 5000;
  while (Date.now() < end && Date.now() - since < 300) {
    await sleep(25);
    if (editor.textContent !== last) {
      last = editor.textContent;
      since = Date.now();
    }
  }
  return last;
}

async function menu(path) {
  await App.Menu(path);
  return settledText();
}

async function keys(...names) {
  await pressKeys(...names);
  return settledText();
}

const scenarios = {
  async links() {
    // Script navigations without a user gesture, from a timer.
    await new Promise((resolve) =>
      setTimeout(() => {
        byId('script-link').click();
        byId('script-blank').click();
        window.open('https://example.com/script-open');
        location.href = 'mailto:someone@example.com';
        location.assign('https://example.com/script-assign');
        resolve();
      }, 0),
    );
    await sleep(300);
    // Navigations the user makes.
    await clickOn('user-link');
    byId('user-key').focus();
    await pressKeys('Return');
    await clickOn('user-blank');
    // Addresses of the page's own origin, as a note's links may hold them.
    await clickOn('user-relative');
    await clickOn('user-root');
    await clickOn('user-fragment');
    await sleep(300);
    await report(`still at ${location.href}`);
    await App.Quit();
  },

  async menus() {
    await report(await App.MenuBar());
    await clickOn('editor');
    await type('abc');
    await report(`typed: ${await settledText()}`);
    await menu('Edit/Select All');
    await report(`Select All: ${window.getSelection().toString()}`);
    await menu('Edit/Copy');
    window.getSelection().collapseToEnd();
    await report(`Copy, Paste: ${await menu('Edit/Paste')}`);
    await menu('Edit/Select All');
    await report(`Select All, Cut: ${await menu('Edit/Cut')}`);
    await report(`Undo: ${await menu('Edit/Undo')}`);
    await report(`Redo: ${await menu('Edit/Redo')}`);
    // The page's own keys reach it once each, and act once.
    const seen = [];
    byId('editor').addEventListener('keydown', (event) => {
      if (event.ctrlKey && event.key.length === 1) seen.push(`ctrl+${event.key}`);
    });
    await type('xy');
    await report(`typed: ${await settledText()}`);
    await report(`ctrl+a ctrl+x: ${await keys('ctrl+a', 'ctrl+x')}`);
    await report(`ctrl+v: ${await keys('ctrl+v')}`);
    await keys('ctrl+z', 'ctrl+shift+z');
    await report(`keys seen: ${seen.join(' ')}`);
    await App.Quit();
  },

  async paste() {
    // The page's paste asks the window for the clipboard's picture; the
    // report tells whether one came, and that it decodes as PNG.
    const editor = byId('editor');
    let settle = () => {};
    editor.addEventListener('paste', (event) => {
      event.preventDefault();
      settle(
        (async () => {
          let base64;
          try {
            base64 = await window.quillmere.clipboard.readImage();
          } catch (error) {
            return `failed: ${error.message}`;
          }
          if (base64 === undefined) {
            return 'no picture';
          }
          const image = new Image();
          image.src = `data:image/png;base64,${base64}`;
          await image.decode();
          const kind = base64.startsWith('iVBORw0KGgo') ? 'PNG' : 'not PNG';
          return `${kind} ${image.naturalWidth}x${image.naturalHeight}`;
        })(),
      );
    });
    await clickOn('editor');
    for (const [offer, how] of [
      ['png', 'ctrl+v'],
      ['bmp', 'Edit/Paste'],
      ['text and png', 'ctrl+v'],
      ['png that never comes', 'ctrl+v'],
    ]) {
      const pasted = new Promise((resolve) => {
        settle = resolve;
      });
      await App.SetClipboard(offer);
      if (how === 'ctrl+v') {
        await App.Keys(['ctrl+v']);
      } else {
        await App.Menu(how);
      }
      const timeout = sleep(10000).then(() => 'no paste event');
      await report(`${offer} by ${how}: ${await Promise.race([pasted, timeout])}`);
    }
    await App.Quit();
  },

  async 'press-after-keys'() {
    const events = [];
    const busy = (ms) => {
      const end = performance.now() + ms;
      while (performance.now() < end) {}
    };
    document.addEventListener(
      'keydown',
      (event) => {
        if (event.key.length === 1) {
          events.push(event.key);
          busy(40);
        }
      },
      true,
    );
    document.addEventListener('mousedown', () => events.push('press'), true);
    // Keys that are not a letter of the test, the window's own included.
    const strangers = [];
    document.addEventListener('keyup', (event) => /^[a-z]$/.test(event.key) || strangers.push(event.key), true);
    for (const [id, text, caret] of [
      ['editor', () => byId('editor').textContent, () => window.getSelection().anchorOffset],
      ['field', () => byId('field').value, () => byId('field').selectionStart],
    ]) {
      await clickOn(id);
      events.length = 0;
      const pressed = arrival(document, 'click');
      // On the left half of the first letter.
      const box = byId(id).getBoundingClientRect();
      await App.TypeAndClick('abcdefgh', Math.round(box.left + 10), Math.round(box.top + 18));
      await pressed;
      await report(`${id}: ${events.join(' ')}: ${text()}, caret at ${caret()}`);
    }
    await report(`other keys seen: ${strangers.length}`);
    await App.Quit();
  },

  async 'paste-html'() {
    const editor = byId('editor');
    let settle = () => {};
    editor.addEventListener('paste', (event) => {
      event.preventDefault();
      settle(window.quillmere.clipboard.readHtml().then((html) => html ?? 'no html'));
    });
    await clickOn('editor');
    for (const offer of ['html', 'utf-16 html', 'text']) {
      const pasted = new Promise((resolve) => {
        settle = resolve;
      });
      await App.SetClipboard(offer);
      await App.Keys(['ctrl+v']);
      const timeout = sleep(10000).then(() => 'no paste event');
      await report(`${offer}: ${await Promise.race([pasted, timeout])}`);
    }
    await App.Quit();
  },

  async result() {
    await report(`NotifySaveFlushDone resolved with ${describe(await App.NotifySaveFlushDone())}`);
    await report(`Scenario resolved with ${describe(await App.Scenario())}`);
    await App.Quit();
  },

  async 'quit-item'() {
    await report('quitting');
    await App.Menu('quillmere/Quit');
  },

  async 'ctrl-q'() {
    await report('quitting');
    await App.Keys(['ctrl+q']);
  },

  async 'hung-call'() {
    App.Hang();
    await report('quitting');
    await App.Quit();
  },

  async 'slow-call'() {
    App.Sleep(1000);
    await report('quitting');
    await App.Quit();
  },

  async 'long-answer'() {
    const value = await App.Long(400000);
    await report(`long answer: ${value.length} characters, ${value.slice(0, 5)}…${value.slice(-4)}`);
    const answer = await window.quillmere.request('Long', 400000);
    answer.discard();
    await report(`after a drop: ${await answer.text().catch((error) => error.message)}`);
    const kept = await window.quillmere.request('Long', 3);
    await report(`short answer: ${JSON.parse(await kept.text())}`);
    await App.Quit();
  },

  // Eight long answers wait in the shell at once, as a note's pictures do
  // when it opens; a dropped one and those of a page that went away are gone.
  async 'many-long-answers'() {
    const handler = window.webkit.messageHandlers.quillmere;
    const slice = (name) => handler.postMessage(`#${name}`).then(
      (text) => `${text.length} characters`,
      (error) => error.message,
    );
    if (sessionStorage.getItem('kept') === null) {
      const values = await Promise.all(Array.from({ length: 8 }, (_, i) => App.Long(40000 + i)));
      await report(`eight at once: ${values.map((value) => value.length).join(' ')}`);
      const dropped = (await handler.postMessage('Long [40000]')).slice(1);
      await handler.postMessage(`!${dropped}`);
      await report(`a dropped answer: ${await slice(dropped)}`);
      const kept = (await handler.postMessage('Long [40000]')).slice(1);
      sessionStorage.setItem('kept', kept);
      location.reload();
      return;
    }
    await report(`the old page's answer: ${await slice(sessionStorage.getItem('kept'))}`);
    await App.Quit();
  },

  async 'slow-read'() {
    App.Sleep(1000);
    await report('quitting');
    await App.Quit();
  },
};

App.Scenario()
  .then((name) => scenarios[name]())
  .catch((error) => report(`failed: ${error.message}`));
