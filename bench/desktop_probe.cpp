/*
 * Times the desktop program from inside a running page and prints each figure to stderr as a
 * "tessary-bench" line. BenchProbe's attach() injects a page script with the mode and password
 * written into it; the script drives the interface and posts JSON reports, which on_message()
 * turns into output lines and, in most modes, a request to exit. The native side adds what the
 * page cannot see: CPU time, command stamps and the moment an answer was handed over. Page and
 * program share no timer, so both express their stamps as Unix time. The state kept between calls
 * is the table of transport stamps, filled by dispatch() and read by print_transport().
 */
#include "bench/desktop_probe.h"

#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/shell/page_bridge.h"
#include "app/shell/shell.h"
#include "bench/input_probe.h"

namespace tessary::app {
namespace {

// Waits for the mounted interface, then for two animation frames: the
// second callback runs once the frame showing the interface was produced.
constexpr std::string_view kProbe = R"js(
(function () {
  "use strict";
  var port = window.webkit.messageHandlers.tessaryBench;
  var mode = @MODE@;
  var password = @PASSWORD@;
  function afterPaint(done) {
    requestAnimationFrame(function () { requestAnimationFrame(done); });
  }
  function whenMounted(done) {
    if (document.querySelector('[data-started="true"]')) return done();
    var seen = new MutationObserver(function () {
      if (document.querySelector('[data-started="true"]')) { seen.disconnect(); done(); }
    });
    seen.observe(document.documentElement, { subtree: true, childList: true, attributes: true });
  }
  async function roundTrips(command, args) {
    var bridge = window.__TESSARY__;
    var batches = [];
    for (var b = 0; b < 21; b++) {
      var start = performance.now();
      for (var i = 0; i < 50; i++) {
        try { await bridge.invoke(command, args); } catch (e) { /* an answer all the same */ }
      }
      if (b > 0) batches.push((performance.now() - start) * 1000 / 50);  // the first batch warms up
    }
    batches.sort(function (x, y) { return x - y; });
    return batches[batches.length >> 1];
  }
  // Unix milliseconds of the page's own marks, for the start's phases.
  function phases(mounted) {
    var origin = performance.timeOrigin;
    var nav = performance.getEntriesByType("navigation")[0] || {};
    return {
      navigation: origin,
      response: origin + (nav.responseEnd || 0),
      dom: origin + (nav.domContentLoadedEventEnd || 0),
      mounted: origin + mounted,
      frame: origin + performance.now(),
    };
  }
  // Resolves with what `find` returns once the document holds it, null after `ms`.
  function whenSeen(find, ms) {
    return new Promise(function (resolve) {
      var found = find();
      if (found) return resolve(found);
      var seen = new MutationObserver(function () {
        var now = find();
        if (now) { seen.disconnect(); clearTimeout(late); resolve(now); }
      });
      var late = setTimeout(function () { seen.disconnect(); resolve(find() || null); }, ms);
      seen.observe(document.documentElement, { subtree: true, childList: true, attributes: true, characterData: true });
    });
  }
  // Resolves once five timers of 50 ms in a row have run on time (the main
  // thread had nothing else to do) and no resource was fetched meanwhile, and
  // not before `earliest` (a performance.now() time) when given; after 10 s
  // in any case, as a user would have typed by then.
  function settled(earliest) {
    return new Promise(function (resolve) {
      setTimeout(resolve, 10000);
      var quiet = 0;
      var fetched = -1;
      function tick(asked) {
        var late = performance.now() - asked - 50;
        var now = performance.getEntriesByType("resource").length;
        quiet = late < 10 && now === fetched ? quiet + 1 : 0;
        fetched = now;
        if (quiet >= 5 && !(performance.now() < earliest)) return resolve();
        var at = performance.now();
        setTimeout(function () { tick(at); }, 50);
      }
      var first = performance.now();
      setTimeout(function () { tick(first); }, 50);
    });
  }
  function fail(why) { port.postMessage(JSON.stringify({ step: "error", why: why })); }
  // Stamps the first call of each named command the page's bridge sends
  // after `watchCalls` starts, its answer's arrival in the page, and the end
  // of the bridge's own handling of it: a listener added after the bridge's
  // runs after the bridge's, and after the microtasks that parse and store
  // the answer. Calls and answers pass the window as "tessary-call:{json}"
  // and "tessary-reply:<id>:<json>"; only an answer's head is read.
  function watchCalls(names) {
    var ids = {};
    var stamps = {};
    function answered(e) {
      if (e.source !== window || typeof e.data !== "string") return null;
      var head = e.data.slice(0, 40);
      if (head.indexOf("tessary-reply:") !== 0) return null;
      return ids[head.slice(14, head.indexOf(":", 14))] || null;
    }
    window.addEventListener("message", function (e) {
      if (e.source !== window || typeof e.data !== "string") return;
      if (e.data.slice(0, 13) === "tessary-call:") {
        var call = JSON.parse(e.data.slice(13));
        if (names.indexOf(call.cmd) >= 0 && !(call.cmd + "-call" in stamps)) {
          ids[call.id] = call.cmd;
          stamps[call.cmd + "-call"] = performance.now();
        }
        return;
      }
      var cmd = answered(e);
      if (cmd && !(cmd + "-reply" in stamps)) stamps[cmd + "-reply"] = performance.now();
    }, true);
    window.addEventListener("message", function (e) {
      var cmd = answered(e);
      if (cmd && !(cmd + "-handled" in stamps)) stamps[cmd + "-handled"] = performance.now();
    });
    return stamps;
  }
  // Unlocks through the unlock screen's form; resolves with the submit's and
  // the main screen's times, or null after reporting why it could not.
  async function unlock(beforeSubmit) {
    if (typeof password !== "string") { fail("TESSARY_BENCH_PASSWORD is not set"); return null; }
    var form = await whenSeen(function () {
      var screen = document.querySelector('[data-screen="unlock"]');
      return screen && screen.querySelector("form");
    }, 60000);
    if (!form) { fail("no unlock screen"); return null; }
    var shown = performance.now();
    var field = null;
    form.querySelectorAll("label").forEach(function (label) {
      if (label.textContent.trim() === "Senha mestra" && label.htmlFor) field = document.getElementById(label.htmlFor);
    });
    if (!field) { fail("no master password field"); return null; }
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(field, password);
    field.dispatchEvent(new Event("input", { bubbles: true }));
    var submit = await whenSeen(function () {
      var button = form.querySelector('button[type="submit"]');
      return button && !button.disabled ? button : null;
    }, 10000);
    if (!submit) { fail("the unlock button stays disabled"); return null; }
    // A user types the password for a second or more, time in which the
    // page's start-up ends and its idle-time preloading is done: the submit
    // comes a second after the screen at the earliest, once the page is
    // quiet. Quiet alone came sooner, at times before the page's start-up
    // work was done: the unlock call then left the page 60-100 ms late.
    await settled(shown + 1000);
    beforeSubmit();
    var submitted = performance.now();
    submit.click();
    if (!(await whenSeen(function () { return document.querySelector('[data-screen="main"]'); }, 120000))) {
      var alert = document.querySelector('[role="alert"]');
      fail("the vault did not open: " + (alert ? alert.textContent : "no message"));
      return null;
    }
    return { submitted: submitted, opened: performance.now() };
  }
  // Unlocks, opens one folder of the bench vault (bench_shell_vault: 20
  // folders of 500 logins) and waits for its rows to be drawn.
  async function openVault() {
    var calls = null;
    var times = await unlock(function () {
      calls = watchCalls(["vault_unlock", "vault_list"]);
      port.postMessage(JSON.stringify({ step: "submit" }));
    });
    if (!times) return;
    var submitted = times.submitted;
    var opened = times.opened;
    var folder = await whenSeen(function () {
      var labels = document.querySelectorAll(".ts-folder-tree .ts-tree-label");
      for (var i = 0; i < labels.length; i++) {
        if (labels[i].textContent === "Pasta 07") return labels[i].closest(".ts-tree-main");
      }
      return null;
    }, 60000);
    if (!folder) return fail("no folder Pasta 07 in the tree");
    folder.click();
    var rows = await whenSeen(function () {
      var count = document.querySelector(".ts-item-count");
      var row = document.querySelector('[role="listbox"] [role="option"]');
      return count && count.textContent.trim() === "500 itens" && row ? row : null;
    }, 60000);
    if (!rows) return fail("the folder's 500 rows were not drawn");
    var listed = performance.now();
    afterPaint(function () {
      var origin = performance.timeOrigin;
      var marks = {
        submitted: origin + submitted, opened: origin + opened, listed: origin + listed, drawn: origin + performance.now(),
      };
      Object.keys(calls).forEach(function (name) { marks[name] = origin + calls[name]; });
      port.postMessage(JSON.stringify({ step: "vault", phases: marks }));
    });
  }
  function countText() {
    var count = document.querySelector(".ts-item-count");
    return count ? count.textContent.trim() : "";
  }
  // With all 10,000 items listed: a key typed in the search field, seven
  // times (each then erased), and the list wheel-scrolled, through
  // input_probe.h's page side, which prints the figures.
  async function typeAndScroll() {
    if (!(await unlock(function () {}))) return;
    var full = "10000 itens";
    if (!(await whenSeen(function () { return countText() === full; }, 60000))) {
      return fail("the 10,000 items were not listed: " + countText());
    }
    var field = document.getElementById("vault-search");
    if (!field) return fail("no search field");
    var input = window.__tessaryInput;
    for (var round = 0; round < 7; round++) {
      await settled();
      await input.press(field, "5", function () { return countText() !== full; }, "");
      await settled();
      await input.press(field, "BackSpace", function () { return countText() === full; }, "clear-");
    }
    await settled();
    var viewport = document.querySelector('[role="listbox"]');
    if (!viewport) return fail("no item list");
    await input.scroll(viewport, 90);
    port.postMessage(JSON.stringify({ step: "done" }));
  }
  // Asks the probe's listing-like answers of each size, eleven times each,
  // stamping when each arrives parsed; and, as the floor, parses the same
  // text in the page alone.
  async function transport() {
    var sizes = [4194304, 1048576, 262144, 65536, 16384, 1024];
    var parsed = {};
    var floor = {};
    for (var s = 0; s < sizes.length; s++) {
      var size = sizes[s];
      parsed[size] = [];
      var value = null;
      for (var r = 0; r < 11; r++) {
        value = await window.__TESSARY__.invoke("bench_transport", { bytes: size });
        parsed[size].push(performance.timeOrigin + performance.now());
      }
      var text = JSON.stringify(value);
      var parses = [];
      for (var p = 0; p < 11; p++) {
        var start = performance.now();
        JSON.parse(text);
        parses.push(performance.now() - start);
      }
      parses.sort(function (x, y) { return x - y; });
      floor[size] = parses[5];
    }
    port.postMessage(JSON.stringify({ step: "transport", parsed: parsed, floor: floor }));
  }
  whenMounted(function () {
    var mounted = performance.now();
    afterPaint(async function () {
      port.postMessage(JSON.stringify({ step: "first-frame", phases: phases(mounted) }));
      if (mode === "vault-10k") return openVault();
      if (mode === "input") return typeAndScroll();
      if (mode === "transport") return transport();
      if (mode !== "bridge") return;
      var unlisten = await roundTrips("plugin:event|unlisten", { event: "tessary-bench", eventId: 1 });
      var command = await roundTrips("app_status", {});
      port.postMessage(JSON.stringify({ step: "bridge", results: { "plugin:event|unlisten": unlisten, "app_status": command } }));
    });
  });
})();
)js";

// An unset variable gives the empty string, which the BenchProbe hooks take as "measure nothing".
// The environment is read again at each call and nothing is cached.
std::string bench_mode() {
  const char* value = std::getenv("TESSARY_BENCH");
  return value != nullptr ? value : "";
}

// Uses the wall clock rather than a monotonic one, because these stamps are set beside the page's
// performance.timeOrigin values, which count from the Unix epoch. A clock adjustment during a run
// would therefore show up in the differences.
long long now_ns() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<long long>(ts.tv_sec) * 1'000'000'000LL + ts.tv_nsec;
}

// Drops any fraction of a nanosecond: 1.5 ms becomes 1500000. Unix times in milliseconds stay
// within long long after scaling, but a double of that size resolves only to a few hundred
// nanoseconds.
long long ms_to_ns(double ms) { return static_cast<long long>(ms * 1'000'000.0); }

// Nanoseconds the threads of process `pid` have run on a core, and those of
// every process under it (WebKit's web and network processes, their helpers).
long long tree_cpu_ns(const std::string& pid) {
  long long total = 0;
  // With the error code, a process that ended before its directory could be opened gives an empty
  // range and adds zero, instead of throwing.
  std::error_code failed;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + pid + "/task", failed)) {
    long long ns = 0;
    // The first number in schedstat is the time spent running, in nanoseconds; the waiting time
    // and the slice count after it are left unread. A thread whose file can't be read adds
    // nothing.
    if (std::ifstream(task.path() / "schedstat") >> ns) total += ns;
    // The kernel lists a child under the thread that started it, so this has to be read for each
    // thread and not just for the main one.
    std::ifstream children(task.path() / "children");
    // Each child's total already includes its own descendants, so one sum covers the tree.
    // Processes that have exited are no longer listed and their time is not counted.
    for (std::string child; children >> child;) total += tree_cpu_ns(child);
  }
  return total;
}

// The figure is a running total since the processes started, so the cost of an interval is the
// "end" line minus the "start" line.
void print_cpu(const char* when) {
  // Stamped before the walk through /proc, so that the time the walk takes does not move the
  // moment reported.
  const long long at = now_ns();
  std::fprintf(stderr, "tessary-bench cpu %s %lld %lld\n", when, at, tree_cpu_ns(std::to_string(getpid())));
}

// Prints when a command arrived and when it answered, before the answer is
// wrapped and handed to the page: what comes after is the transfer.
class TimedResponder final : public CallResponder {
 public:
  // The arrival time is the moment of construction, so the wrapper has to be created when the
  // command comes in, before any work on it starts.
  TimedResponder(std::unique_ptr<CallResponder> inner, std::string command)
      : inner_(std::move(inner)), command_(std::move(command)), received_ns_(now_ns()) {}

  // Printing first keeps the inner responder's work on the text out of the measured time. The text
  // itself is passed on unchanged.
  void resolve(std::string json_text) override {
    print_answered();
    inner_->resolve(std::move(json_text));
  }
  // A refused command is timed and printed just like an answered one; the output line does not
  // tell the two apart.
  void reject(nlohmann::json error) override {
    print_answered();
    inner_->reject(std::move(error));
  }

 private:
  // Writes one line holding both stamps, so the command's duration is the second number minus the
  // first. The name is printed as received, without quoting.
  void print_answered() {
    std::fprintf(stderr, "tessary-bench command %s %lld %lld\n", command_.c_str(), received_ns_, now_ns());
    std::fflush(stderr);
  }

  // Owned here, so the wrapped responder lives exactly as long as this wrapper.
  std::unique_ptr<CallResponder> inner_;
  std::string command_;
  long long received_ns_;
};

// A listing-like answer of at least `bytes` bytes: rows of names with
// letters outside ASCII, user names and ids, as vault_list writes them.
std::string listing_like(std::size_t bytes) {
  std::string out = "[";
  // The last row may start when the text is one byte short of the target, and adds at most a comma
  // and 399 characters before the closing bracket. The spare 512 bytes cover that, so the text
  // never has to be reallocated while it grows.
  out.reserve(bytes + 512);
  // Rows are added whole until the size is reached, so the result overshoots a little. A row here
  // takes 274 bytes in UTF-8: for 1024 the text grows from 1 to 275, 550, 825 and 1100, and the
  // bracket makes 1101. For 0 or 1 no row is written and the answer is "[]".
  for (int row = 0; out.size() < bytes; ++row) {
    if (row > 0) out += ',';
    char line[400];
    // The row number fills both ends of the id, the name and the user name, so rows differ while
    // keeping the same length up to row 99999. The values need no JSON escaping, which is why
    // plain formatting is enough.
    std::snprintf(line, sizeof line,
                  R"({"id":"%08x-4b1d-4e2a-9c3f-%012x","type":1,"name":"Conta nº %05d — Açougue São João",)"
                  R"("subtitle":"usuario%05d@exemplo.com.br","folderId":null,"favorite":false,"reprompt":0,)"
                  R"("revisionDate":"2026-12-17T13:00:00.000Z","collectionIds":[],"hasAttachments":false})",
                  row, row, row, row);
    out += line;
  }
  out += ']';
  return out;
}

// The page's marks are unix milliseconds.
void print_phases(const nlohmann::json& report) {
  // A report without an object of phases prints nothing, so callers need not check for one.
  const auto phases = report.find("phases");
  if (phases == report.end() || !phases->is_object()) return;
  for (const auto& [name, ms] : phases->items()) {
    // JavaScript's NaN and infinities arrive as null in JSON; such values are skipped and the
    // other marks still print.
    if (ms.is_number()) std::fprintf(stderr, "tessary-bench phase %s %lld\n", name.c_str(), ms_to_ns(ms.get<double>()));
  }
}

// The bench vault's master password, as a script literal: the bench's own,
// given in the environment and read only in the vault mode.
std::string bench_password_literal() {
  // Other modes get null even when the variable is set, so the password does not enter their page
  // script.
  const auto mode = bench_mode();
  const char* password = mode == "vault-10k" || mode == "input" ? std::getenv("TESSARY_BENCH_PASSWORD") : nullptr;
  // An unset or empty password becomes the bare word null, which the page's unlock() recognises by
  // its type and reports as an error. Otherwise dump() adds the quotes and escapes quotes and
  // backslashes, so the password can't end the literal early.
  return password != nullptr && *password != '\0' ? nlohmann::json(password).dump() : "null";
}

// When each bench_transport answer was handed to its responder, by size, in order.
std::map<std::size_t, std::vector<long long>>& transport_answered() {
  // Created on first use and kept until the program ends, since the answers are stamped in
  // dispatch() long before the page's report asks for them. Looking up a size that was never
  // answered adds an empty list.
  static std::map<std::size_t, std::vector<long long>> answered;
  return answered;
}

// Sorts its own copy, so the caller's order is kept. Eleven values give the sixth; an even count
// gives the upper of the two middle ones, and an empty list gives 0.
double median_of(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// "tessary-bench transport {bytes} {median ms} {floor ms}": from the answer
// handed to the bridge to the parsed value in the page, beside the page's
// own parse of the same text.
void print_transport(const nlohmann::json& report) {
  // Expects both "parsed" and "floor", with the same sizes as keys, as the page's transport()
  // sends them. The keys are walked in text order, so the lines come out as 1024, 1048576, 16384,
  // 262144, 4194304, 65536.
  for (const auto& [size_text, stamps] : report["parsed"].items()) {
    // JSON keys are text, so the size is turned back into the number under which dispatch() filed
    // its stamps.
    const auto& answered = transport_answered()[std::stoull(size_text)];
    std::vector<double> ms;
    // Pairing by position works because the page awaits each answer before it asks for the next,
    // so the stamps on both sides are in the same order. The shorter list sets the limit.
    for (std::size_t i = 0; i < stamps.size() && i < answered.size(); ++i) {
      // The page's stamp is in milliseconds and the program's in nanoseconds. An answer handed
      // over at 2000000000 ns and parsed at 2012.5 ms took 12.5 ms.
      ms.push_back(stamps[i].get<double>() - static_cast<double>(answered[i]) / 1e6);
    }
    std::fprintf(stderr, "tessary-bench transport %s %.1f %.1f\n", size_text.c_str(), median_of(ms),
                 report["floor"][size_text].get<double>());
  }
}

// Receives what the page script posts to "tessaryBench". The "step" field picks the branch; an
// unknown step prints nothing. `data` is the Shell passed when the signal was connected.
void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  g_autofree char* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
  // Parsing with exceptions turned off gives a discarded value for bad text, which the object
  // check below drops. An exception must not leave this callback, since it is called from GLib's C
  // code.
  const auto report = nlohmann::json::parse(text != nullptr ? text : "", nullptr, false);
  if (!report.is_object()) return;
  const auto step = report.value("step", "");
  if (step == "first-frame") {
    // Taken before the phases are printed, so the cost of printing them is not part of the figure.
    const long long frame_ns = now_ns();
    print_phases(report);
    std::fprintf(stderr, "tessary-bench first-frame %lld\n", frame_ns);
    // Only this mode ends at the first frame. In "idle" the program simply stays up, and in the
    // other modes the page script goes on to its own steps.
    if (bench_mode() == "first-frame") shell->request_exit(0);
  } else if (step == "submit") {
    // The page posts this just before it clicks the unlock button, so the CPU time of start-up
    // falls before the interval.
    print_cpu("start");
  } else if (step == "vault") {
    // Stamped ahead of print_cpu(), whose walk through the process tree would otherwise delay the
    // reported moment.
    const long long drawn_ns = now_ns();
    // No exit is requested in this branch: the program stays up with the vault open so that its
    // memory can be measured.
    print_cpu("end");
    print_phases(report);
    std::fprintf(stderr, "tessary-bench vault-10k %lld\n", drawn_ns);
  } else if (step == "error") {
    std::fprintf(stderr, "tessary-bench error %s\n", report.value("why", "").c_str());
    // The non-zero status lets the calling script tell a failed run from a finished one.
    shell->request_exit(1);
  } else if (step == "done") {
    // Nothing is left to print here, because the key and scroll figures go out through the
    // separate "tessaryInput" handler.
    shell->request_exit(0);
  } else if (step == "transport") {
    print_transport(report);
    shell->request_exit(0);
  } else if (step == "bridge") {
    // Each value is already a median in microseconds per call. The page times batches of 50 calls,
    // so a batch of 25 ms counts as 500, and it drops the first of its 21 batches as warm-up.
    for (const auto& [command, us] : report["results"].items()) {
      std::fprintf(stderr, "tessary-bench bridge %s %.1f\n", command.c_str(), us.get<double>());
    }
    shell->request_exit(0);
  }
  std::fflush(stderr);
}

// The signal keeps a plain pointer to `shell`, so the shell has to outlive the view's content
// manager or at least its last message.
void install_bench_probe(Shell& shell, WebKitWebView* view) {
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
  // Connected before the handler is registered, so that no message can arrive with nobody
  // listening.
  g_signal_connect(manager, "script-message-received::tessaryBench", G_CALLBACK(on_message), &shell);
  webkit_user_content_manager_register_script_message_handler(manager, "tessaryBench");
  std::string source(kProbe);
  // The placeholders stand unquoted in the script and dump() supplies the quotes, so the mode idle
  // becomes "idle" in the page. The lengths 6 and 10 must match the placeholders, and both must be
  // present in the script: a failed find() would make replace() throw.
  source.replace(source.find("@MODE@"), 6, nlohmann::json(bench_mode()).dump());
  source.replace(source.find("@PASSWORD@"), 10, bench_password_literal());
  // Injected at the document's end, when the page's own start-up may or may not be over; the
  // script's whenMounted() copes with both by checking first and then watching for changes.
  add_user_script(manager, source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END,
                  true);
}

// Holds no state of its own: each hook looks at the mode itself, and with TESSARY_BENCH unset none
// of them changes what the program does.
class BenchProbe final : public ShellProbe {
 public:
  // Prints the native steps of the start in the same form as print_phases() uses for the page's,
  // so the two can be read as one timeline.
  void mark(const char* phase) override {
    if (bench_mode().empty()) return;
    std::fprintf(stderr, "tessary-bench phase %s %lld\n", phase, now_ns());
    std::fflush(stderr);
  }
  void attach(Shell& shell, WebKitWebView* view) override {
    if (bench_mode().empty()) return;
    install_bench_probe(shell, view);
    // The bench script calls window.__tessaryInput in this mode. The input script creates it at
    // the document's start and the bench script runs at its end, so the order of these two
    // installs does not matter.
    if (bench_mode() == "input") bench::install_input_probe(view);
  }
  // "bench_transport" {bytes}: a listing-like answer of that size.
  bool dispatch(CommandCall& call) override {
    // Returning false leaves the call and its responder untouched, so outside transport mode even
    // "bench_transport" is not answered here.
    if (call.name != "bench_transport" || bench_mode() != "transport") return false;
    // A call that gives no size gets an answer of about 1 KiB.
    const auto bytes = call.args.value("bytes", std::size_t{1024});
    auto answer = listing_like(bytes);
    // Stamped after the text is built and before it is handed over, so the figure covers the
    // transfer and the page's parse but not the making of the answer.
    transport_answered()[bytes].push_back(now_ns());
    call.responder->resolve(std::move(answer));
    return true;
  }
  // Wraps only in the vault mode. Elsewhere the same responder comes back, so the bridge and
  // transport figures don't include the printing of a line for each command.
  std::unique_ptr<CallResponder> timed(std::unique_ptr<CallResponder> responder, const std::string& command) override {
    if (bench_mode() != "vault-10k") return responder;
    return std::make_unique<TimedResponder>(std::move(responder), command);
  }
};

}  // namespace

// Returns a probe whether or not a mode is set, so the caller can use it without a null check.
std::unique_ptr<ShellProbe> make_bench_probe() { return std::make_unique<BenchProbe>(); }

}  // namespace tessary::app
