// `check --run`: the module's code runs in a child process (gaugehost itself, with a hidden
// command), so that a module that crashes or hangs takes only the child down.
//
// The child loads the module in a Session and runs what the conformance tests run: the entry
// point for every notification, the lifecycle in order with each service call compared with what
// the frame must pass, a sweep of clicks, every value callback with awkward values under every
// x87 mode, updates with awkward variable values, query and kill. It writes one line per event to
// its standard output, which the parent has pointed at a file:
//   step<TAB>NAME          before each part, so that a crash or hang can be placed
//   violation<TAB>TEXT     a breach of the host's contract
//   load<TAB>TEXT          the module did not load or the host refused it
//   crash<TAB>TEXT         an exception nothing handled (written by the exception filter)
//   done                   the run finished
#include <windows.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "checks.h"
#include "child_process.h"
#include "exception_names.h"
#include "commands.h"
#include "files.h"
#include "element_kind_table.h"
#include "panel_services.h"
#include "probe_call.h"
#include "session.h"
#include "supervisor.h"

namespace zel::cli {
namespace {

using host::ServiceCall;
using host::Session;

uint32_t word(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// Written straight to the handle, unbuffered, so that what a crash leaves behind is complete.
void line(const char* tag, const std::string& text) {
  const std::string l = std::string(tag) + "\t" + text + "\n";
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), l.data(), static_cast<DWORD>(l.size()), &written, nullptr);
}

std::string call_text(const ServiceCall& c) {
  std::string s = std::string(host::service_name(c.slot)) + "(";
  for (size_t i = 0; i < c.args.size(); ++i) s += (i ? ", " : "") + host::hex(c.args[i]);
  return s + ")";
}

std::string calls_text(const std::vector<ServiceCall>& calls) {
  std::string s;
  for (const ServiceCall& c : calls) s += (s.empty() ? "" : ", ") + call_text(c);
  return s.empty() ? "no service" : s;
}

// Violations the session recorded since the last call.
size_t g_reported = 0;
void report_new(const Session& s) {
  for (; g_reported < s.violations().size(); ++g_reported) line("violation", s.violations()[g_reported]);
}

void expect_calls(Session& s, const char* routine, const std::vector<ServiceCall>& expected) {
  if (s.calls() != expected)
    line("violation", std::string(routine) + " called " + calls_text(s.calls()) + "; the host expects " + calls_text(expected));
  s.clear_calls();
}

// The supervisor's report, as lines for the parent: the routine that ran (a step more precise
// than the parent's last), then what happened.
int report_ending(const host::Ending& e) {
  static char text[2048];
  host::FixedText t(text, sizeof text);
  if (e.routine) t.add("step\t").add(e.routine).add("\n");
  if (e.kind == host::Ending::Kind::Hang) t.add("hang\t\n");
  else t.add("crash\t").add(e.what).add("\n");
  host::write_text(GetStdHandle(STD_OUTPUT_HANDLE), text);
  return status(Exit::ModuleFault);
}

void run(const std::string& path) {
  line("step", "loading the module and module_init");
  std::unique_ptr<Session> s;
  try {
    s = Session::open(path);
  } catch (const host::HostError& e) {
    line("load", e.what());
    return;
  }
  report_new(*s);
  GaugeHeader* h = s->header();
  ElementHeader* bg = h->elements[0];

  line("step", "the entry point");
  const void* entry = reinterpret_cast<const uint8_t*>(s->module()) + s->file().entry_rva;
  if (s->file().entry_rva)
    for (uint32_t reason : {0u, 1u, 2u, 3u}) {
      auto o = host::probe_call({entry, {word(s->module()), reason, 0}, host::Returns::Nothing, {}});
      if (o.raw.eax != 1)
        line("violation", "the entry point returned " + std::to_string(o.raw.eax) + " for reason " + std::to_string(reason) + ", not 1 (TRUE)");
      for (auto& f : o.faults) line("violation", "the entry point, for reason " + std::to_string(reason) + ", " + f);
    }

  line("step", "gauge_install");
  s->install(0x1234abcd);
  report_new(*s);
  {
    const auto& calls = s->calls();
    const uint8_t* host_image = reinterpret_cast<StaticImageElement*>(bg)->host_image;
    uint32_t list = 0;
    for (auto& c : calls)
      if (c.slot == kMouseRectsInstall && !c.args.empty()) list = c.args[0];
    std::vector<ServiceCall> expected = {{kElementsInstall, {word(bg), 0x1234abcd}}};
    for (ModuleVar* v : s->bound_vars()) expected.push_back({kModuleVarBind, {word(v)}});
    expected.push_back({kMouseRectsInstall, {list, word(h), word(host_image) + 4}});
    expected.push_back({kMouseRectsRegister, {list, word(h)}});
    expect_calls(*s, "gauge_install", expected);
  }

  const std::pair<const char*, void (Session::*)()> steps[] = {
      {"gauge_initialize", &Session::initialize}, {"gauge_update", &Session::update}, {"gauge_draw", &Session::draw}};
  const uint32_t slots[] = {kElementsInitialize, kElementsUpdate, kElementsDraw};
  for (size_t i = 0; i < 3; ++i) {
    line("step", steps[i].first);
    (s.get()->*steps[i].second)();
    report_new(*s);
    expect_calls(*s, steps[i].first, {{slots[i], {word(bg)}}});
    if (i == 1) {
      line("step", "gauge_generate");
      s->generate(0x55aa);
      report_new(*s);
      expect_calls(*s, "gauge_generate", {{kElementsGenerate, {word(bg), 0x55aa}}});
    }
  }

  line("step", "a sweep of clicks over the gauge");
  const int w = s->canvas().width(), ht = s->canvas().height();
  for (int y = 0; y < ht && y < 2048; y += 2)
    for (int x = 0; x < w && x < 2048; x += 2) s->click(x, y);

  line("step", "the value callbacks, with awkward values under every x87 mode");
  for (const auto& [cb, var] : s->value_callbacks())
    for (uint16_t cw : host::all_x87_control_words())
      for (double v : host::kAwkwardValues) {
        var->value = v;
        s->call_value_callback(cb, var, cw);
      }
  report_new(*s);

  line("step", "gauge_update with awkward values of every variable");
  const std::vector<uint32_t> tokens = s->tokens_read();
  for (double v : host::kAwkwardValues) {
    for (uint32_t t : tokens) s->set_variable(t, v);
    s->update();
    s->draw();
  }
  s->clear_calls();
  report_new(*s);

  line("step", "gauge_query");
  s->query();
  report_new(*s);
  expect_calls(*s, "gauge_query", {{kElementsQuery, {word(bg)}}});

  line("step", "gauge_kill");
  uint32_t list = 0;
  s->kill();
  for (auto& c : s->calls())
    if (c.slot == kMouseRectsUnregister && !c.args.empty()) list = c.args[0];
  report_new(*s);
  expect_calls(*s, "gauge_kill", {{kMouseRectsUnregister, {list, word(h)}}, {kElementsKill, {word(bg)}}});

  line("step", "module_deinit and unloading the module");
  s.reset();
}


// "an access violation", or nothing for a code without a name.
std::string exception_name(DWORD code) {
  const host::ExceptionName* name = host::exception_name(code);
  return name ? std::string(name->article) + " " + name->name : "";
}

}  // namespace


namespace {

int check_run_child(const Parsed& p) {
  host::supervise(p.operands[0].c_str(), timeout_of(p) * 1000, report_ending);
  run(p.operands[0]);
  host::stop_watchdog();
  line("done", "");
  return 0;
}

}  // namespace

// check --run's child process; not for use by hand.
// It runs under a supervisor of its own, which reports in lines for the parent.
constexpr Option kChildOptions[] = {{"--timeout", "SECONDS", "a routine that runs longer hangs"}};
const CommandSpec check_run_spec{"__check-run", "FILE.gau", "runs a module for check --run", kChildOptions,
                                 check_run_child, false, true};

std::vector<host::Finding> run_in_child(const std::string& module, unsigned timeout_seconds) {
  std::vector<host::Finding> out;
  const auto add = [&](const char* id, std::string message) {
    out.push_back({host::find_check(id), host::Place{"module run", std::nullopt, 0, "", std::nullopt}, std::move(message)});
  };

  // The child writes into a pipe that the parent drains while it waits.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE read_end = nullptr, write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, &inherit, 1 << 16)) {
    add("run.load", "cannot create a pipe for the child process");
    return out;
  }
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  PROCESS_INFORMATION pi{};
  try {
    pi = host::start_gaugehost({"__check-run", "--timeout", std::to_string(timeout_seconds), module},
                               {nullptr, write_end, write_end}, 0, "the child process");
  } catch (const host::HostError& e) {
    CloseHandle(write_end);
    CloseHandle(read_end);
    add("run.load", e.what());
    return out;
  }
  CloseHandle(write_end);
  std::vector<uint8_t> text;
  const auto drain = [&] {
    DWORD available = 0;
    while (PeekNamedPipe(read_end, nullptr, 0, nullptr, &available, nullptr) && available) {
      char buf[4096];
      DWORD got = 0;
      if (!ReadFile(read_end, buf, std::min<DWORD>(available, sizeof buf), &got, nullptr) || !got) break;
      text.insert(text.end(), buf, buf + got);
    }
  };
  const DWORD deadline = GetTickCount() + timeout_seconds * 1000;
  bool finished = false;
  while (!finished && static_cast<int32_t>(deadline - GetTickCount()) > 0) {
    finished = WaitForSingleObject(pi.hProcess, 20) == WAIT_OBJECT_0;
    drain();
  }
  if (!finished) {
    TerminateProcess(pi.hProcess, 1);
    WaitForSingleObject(pi.hProcess, 5000);
    drain();
  }
  CloseHandle(read_end);
  DWORD status = 0;
  GetExitCodeProcess(pi.hProcess, &status);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);

  std::string step = "loading the module", crash, other;
  bool done = false, hung = false;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = at;
    while (end < text.size() && text[end] != '\n') ++end;
    std::string l(text.begin() + static_cast<std::ptrdiff_t>(at), text.begin() + static_cast<std::ptrdiff_t>(end));
    at = end + 1;
    while (!l.empty() && (l.back() == '\r' || l.back() == '\n')) l.pop_back();
    const size_t tab = l.find('\t');
    const std::string tag = l.substr(0, tab), rest = tab == std::string::npos ? "" : l.substr(tab + 1);
    if (tag == "step") step = rest;
    else if (tag == "violation") add("run.violation", rest);
    else if (tag == "load") add("run.load", rest);
    else if (tag == "crash") crash = rest;
    else if (tag == "hang") hung = true;
    else if (tag == "done") done = true;
    else if (!l.empty()) other += (other.empty() ? "" : "; ") + l;  // what the host printed itself
  }
  if (!finished || hung) {
    add("run.hang", "the module did not return within " + std::to_string(timeout_seconds) + " s, during " + step +
                        "; the child process was ended");
  } else if (!done) {
    std::string what = !crash.empty() ? crash : exception_name(status);
    // A child that ends without its "done" line and with status 0 did not end itself: under Wine,
    // module code that breaks the process beyond the child's own handler (its stack pointer lost,
    // say) has it killed by a signal, which Windows sees as status 0.
    if (what.empty() && status == 0) what = "no exit status of its own (it was killed, most likely by a signal)";
    else if (what.empty()) what = "exit status " + std::to_string(status);
    else if (crash.empty()) what += " (exception " + host::hex(status) + ")";
    else if (!exception_name(status).empty()) what = exception_name(status) + ", " + what;
    add("run.crash", "the child process that ran the module ended with " + what + " during " + step +
                         (other.empty() ? "" : ": " + other));
  }
  return out;
}

}  // namespace zel::cli
