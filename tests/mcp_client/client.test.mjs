// Drives `quendle mcp --demo` with the reference MCP client library over stdio: initialize,
// list the tools, call each of them and check the answers.
//   QUENDLE_BINARY=/path/to/quendle node --test client.test.mjs

import assert from "node:assert/strict";
import { mkdtempSync, mkdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";

import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";

const binary = process.env.QUENDLE_BINARY;
assert.ok(binary, "set QUENDLE_BINARY to the built quendle");

// The server reads the history file from its own data folder, kept apart from the real one.
const dataHome = mkdtempSync(join(tmpdir(), "quendle-mcp-"));
let client;
let transport;
let stderr = "";

before(async () => {
  transport = new StdioClientTransport({
    command: binary,
    args: ["mcp", "--demo"],
    env: { ...process.env, XDG_DATA_HOME: dataHome },
    stderr: "pipe",
  });
  transport.stderr.on("data", (chunk) => (stderr += chunk));
  client = new Client({ name: "claude-code", version: "1.0.0" });
  await client.connect(transport);
});

after(async () => {
  await client.close();
  rmSync(dataHome, { recursive: true, force: true });
  assert.equal(stderr, "", "the server writes nothing to standard error");
});

async function text(name, args = {}) {
  const result = await client.callTool({ name, arguments: args });
  assert.equal(result.content.length, 1);
  assert.equal(result.content[0].type, "text");
  return { text: result.content[0].text, isError: result.isError };
}

test("initialize names the server and its instructions", () => {
  assert.equal(client.getServerVersion().name, "Quendle");
  assert.deepEqual(client.getServerCapabilities().tools, { listChanged: false });
  assert.match(client.getInstructions(), /^Quendle measures why this Mac is slow: /);
});

test("ping", async () => {
  assert.deepEqual(await client.ping(), {});
});

test("six tools in order", async () => {
  const { tools } = await client.listTools();
  assert.deepEqual(
    tools.map((t) => t.name),
    ["why_slow", "get_status", "top_apps", "headroom", "history", "request_fix"],
  );
  for (const t of tools) assert.deepEqual(Object.keys(t).sort(), ["description", "inputSchema", "name"]);
  assert.deepEqual(tools[5].inputSchema.required, ["id"]);
  assert.equal(tools[2].inputSchema.properties.limit.type, "integer");
});

test("why_slow explains the demo machine", async () => {
  const r = await text("why_slow");
  assert.equal(r.isError, false);
  const lines = r.text.split("\n");
  assert.equal(lines[0], "Out of memory. Google Chrome and Slack are the cause.");
  assert.match(lines[1], /^1\. Quit Google Chrome \(frees 6\.3 GB\)\. /);
  assert.match(lines[2], /^2\. Quit Slack \(frees 1\.9 GB\)\. /);
  assert.match(lines.at(-1), /^Also: Restart your Mac\. /);
});

test("get_status is the full status object", async () => {
  const r = await text("get_status");
  assert.equal(r.isError, false);
  assert.match(r.text, /^\{\n  "also" : \{/, "pretty JSON with sorted keys");
  const status = JSON.parse(r.text);
  assert.equal(status.health, "struggling");
  assert.equal(status.summary, "Out of memory. Google Chrome and Slack are the cause.");
  assert.equal(status.memory.total_gb, 16);
  assert.equal(status.memory.pressure, "high");
  assert.equal(status.swap_used_gb, 4.3);
  assert.deepEqual(status.cpu, { busy_percent: 86, cores: 8, load: 11.2, macos_percent: 45 });
  assert.deepEqual(status.disk, { free_gb: 38, total_gb: 494 });
  assert.equal(status.heat, "warm");
  assert.equal(status.uptime, "12 days");
  assert.equal(status.top.length, 8);
  assert.deepEqual(
    status.fixes.map((f) => [f.id, f.can_request]),
    [
      ["app:/Applications/Google Chrome.app", true],
      ["app:/Applications/Slack.app", true],
      ["cpu:sys:photos", false],
    ],
  );
  assert.equal(status.also.id, "restart");
});

test("top_apps sorts by memory or CPU within the limits", async () => {
  const byMemory = JSON.parse((await text("top_apps")).text);
  assert.equal(byMemory.length, 8);
  assert.deepEqual(byMemory[0], { name: "Google Chrome", memory_gb: 6.3, cpu_percent: 18, processes: 48 });
  const byCPU = JSON.parse((await text("top_apps", { by: "cpu", limit: 2 })).text);
  assert.deepEqual(byCPU.map((row) => row.name), ["Photos analysis", "Spotlight"]);
  assert.equal(JSON.parse((await text("top_apps", { limit: 0 })).text).length, 1);
  const upper = JSON.parse((await text("top_apps", { by: "CPU", limit: 1 })).text);
  assert.equal(upper[0].name, "Google Chrome", "the sort word is case-sensitive");
});

test("headroom with and without an amount", async () => {
  const plain = await text("headroom");
  assert.equal(plain.isError, false);
  assert.match(plain.text, /^About 4\.3 GB of memory is available without swapping, of 16 GB\. Pressure is high\. /);
  const eight = await text("headroom", { need_gb: 8 });
  assert.equal((await text("headroom", { need_gb: 8.0 })).text, eight.text);
  assert.match(eight.text, / 8 GB doesn't fit now\. It would after: Quit Google Chrome \(6\.3 GB\), Quit Slack \(1\.9 GB\)\.$/);
});

test("history reads the app's file", async () => {
  assert.equal((await text("history")).text, "No history yet. Quendle records it while it runs.");
  const now = Date.now() / 1000 - 978307200;
  const points = [0, 1, 2].map((i) => ({ t: now - 600 + i * 60, memory: 0.5, cpu: 0.25, swap: 0, down: 0, up: 0 }));
  mkdirSync(join(dataHome, "Quendle"), { recursive: true });
  writeFileSync(join(dataHome, "Quendle", "history.json"), JSON.stringify({ points }));
  const r = await text("history", { hours: 1 });
  assert.equal(r.isError, false);
  const lines = r.text.split("\n");
  assert.equal(lines[0], "time, memory used avg/max, cpu busy avg/max, swap max");
  assert.match(lines[1], /^\d\d:\d\d, 50%\/50%, 25%\/25%, 0 MB$/);
});

test("request_fix needs an id", async () => {
  for (const args of [{}, { id: "" }, { reason: "Builds are slow" }]) {
    const r = await text("request_fix", args);
    assert.equal(r.isError, true);
    assert.equal(r.text, "Give the id of a fix from why_slow.");
  }
});

test("an unknown tool is an error result", async () => {
  assert.deepEqual(await text("restart"), { text: "Unknown tool: restart", isError: true });
});
