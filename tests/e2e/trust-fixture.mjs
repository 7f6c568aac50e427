// What the detail, entity and version tests share: a trust made through the commands, its
// entities read back, and a count of the commands that the page sends.

export async function makeTrust(bridge, { name = "Oak Family Trust", trustType = "revocable", state = "CA", effectiveDate = null } = {}) {
  return bridge.command("create_trust", { name, trustType, state, effectiveDate });
}

export async function addEntity(bridge, trustId, entityType, name, data = {}) {
  return bridge.command("create_entity", { entityType, trustId, name, data });
}

export function entities(bridge, trustId) {
  return bridge.command("get_entities", { trustId });
}

// Every call of the named commands that the page makes from now on, with its arguments.
export async function recordCalls(page, ...commands) {
  const calls = [];
  for (const command of commands) {
    await page.route(`**/invoke/${command}`, async (route) => {
      calls.push({ command, args: JSON.parse(route.request().postData() ?? "{}") });
      await route.continue();
    });
  }
  return calls;
}

// The named command fails with the given text, as a failing back end would answer.
export function failCommand(page, command, text) {
  return page.route(`**/invoke/${command}`, (route) =>
    route.fulfill({ status: 200, contentType: "application/json", body: JSON.stringify({ error: text }) }),
  );
}

// Holds the calls of a command whose arguments `match` until `release` is called; other calls go on.
export async function holdCommand(page, command, match = () => true) {
  let release;
  const held = new Promise((resolve) => (release = resolve));
  await page.route(`**/invoke/${command}`, async (route) => {
    if (match(JSON.parse(route.request().postData() ?? "{}"))) await held;
    await route.continue();
  });
  return () => release();
}

// A move inside the page, as a router link makes it.
export async function moveTo(page, route) {
  await page.evaluate((to) => {
    history.pushState(null, "", to);
    dispatchEvent(new PopStateEvent("popstate"));
  }, route);
}
