/*
 * Runs a scene in a child process and brings it to the window over pipes and a shared section of
 * pixels. The child's half opens the scene, announces its gauges, then alternates between taking
 * queued request lines and drawing frames. The window's half starts that process; a reader thread
 * parses its output lines, copies the pixels a line refers to, queues a message and posts a wake,
 * and take() empties the queue. Pixels must be in the section before the line about them is
 * written, and the order of fields in a line must match on both sides.
 */
#include "scene_process.h"

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <sstream>

#include "bmp.h"
#include "child_process.h"
#include "exception_names.h"
#include "live_state.h"
#include "session.h"
#include "supervisor.h"

namespace zel::host::live {
namespace {

// ---- the child's side ----

constexpr DWORD kFrameMs = 55;  // about 18 frames a second, the simulator's rate

// Set at the start of serve_scene(), before report_ending() is registered, since the fault line
// goes out through it too.
HANDLE g_out = nullptr;

// Written straight to the handle, unbuffered, so that what a crash leaves behind is complete.
void write_raw(const void* data, size_t size) {
  // WriteFile may take fewer bytes than asked, so the loop advances by what was written. Zero
  // bytes count as failure, or the loop would not end.
  const auto* p = static_cast<const char*>(data);
  while (size) {
    DWORD done = 0;
    if (!WriteFile(g_out, p, static_cast<DWORD>(size), &done, nullptr) || done == 0) ExitProcess(kSceneDone);  // the window has gone
    p += done;
    size -= done;
  }
}
void write_line(const std::string& l) { write_raw((l + "\n").data(), l.size() + 1); }

// Newlines and tabs of a message would break the line protocol.
std::string one_line(std::string s) {
  // Tabs matter because the window splits fault and given-up lines at their first tab, between
  // routine and text.
  for (char& c : s)
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  return s;
}

// The fault line, for a crash or a hang of the module code the scene runs; the process then
// ends with kSceneCrashed or kSceneHung.
int report_ending(const Ending& e) {
  // A static buffer, so that the line needs neither the heap nor much stack, either of which a
  // crash may have left unusable.
  static char text[2048];
  FixedText t(text, sizeof text);
  t.add("fault ");
  // The number is written as unsigned, so -1 is added as text; cast, it would read 4294967295.
  if (e.gauge < 0) t.add("-1");
  else t.number(static_cast<uint32_t>(e.gauge));
  t.add(" ").add(e.routine ? e.routine : "host").add("\t");
  if (e.kind == Ending::Kind::Hang) t.add("did not return within ").number(e.timeout_ms).add(" ms");
  else t.add(e.what);
  t.add("\n");
  // Only a newline that ends the text survives: "a\nb\n" becomes "a b\n".
  for (char* c = text; *c; ++c)  // a line of the protocol, whatever a routine's name holds
    if (*c == '\r' || (*c == '\n' && c[1])) *c = ' ';
  write_text(g_out, text);
  return e.kind == Ending::Kind::Hang ? kSceneHung : kSceneCrashed;
}

// The line of each gauge given up since the last call; the scene goes on without them.
void write_given_up() {
  for (GivenUp g; take_given_up(g);)
    write_line("given-up " + std::to_string(g.gauge) + " " + one_line(g.routine) + "\tdid not return within " +
               std::to_string(g.timeout_ms) + " ms");
}

// The buffer must be the same one on each call for a handle, as it carries what was read past the
// line: after a chunk "set 5 1\nqu" the line is "set 5 1" and "qu" waits. Returns false at the end
// of the pipe or on an error, and an unfinished last line is dropped.
bool read_line(HANDLE in, std::string& buffer, std::string& line) {
  for (;;) {
    const size_t nl = buffer.find('\n');
    if (nl != std::string::npos) {
      line = buffer.substr(0, nl);
      buffer.erase(0, nl + 1);
      return true;
    }
    char chunk[4096];
    DWORD got = 0;
    if (!ReadFile(in, chunk, sizeof chunk, &got, nullptr) || got == 0) return false;
    buffer.append(chunk, got);
  }
}

void write_mouse(int index, const stored::MouseRect& m) {
  char buf[160];
  std::snprintf(buf, sizeof buf, "mouse %d %u %d %d %d %d %d %u %u %u", index, m.kind, m.box.x, m.box.y, m.box.width,
                m.box.height, static_cast<int>(m.cursor), m.help_id, m.mouse_flags, m.event_id);
  write_line(buf);
}

// The picture is kept in a section the window maps too, so that its pixels do not pass through
// the pipe (and, under Wine, through the Wine server): a line tells the window what changed.
HANDLE g_window_process = nullptr;  // the window's process, to hand it the section
HANDLE g_section = nullptr;
uint32_t* g_pixels = nullptr;  // W*H pixels 0x00RRGGBB, rows top down
int g_section_width = 0;

// Packs each pixel as red, green, blue from the high byte down, so 0x12, 0x34, 0x56 becomes
// 0x00123456; from_section() undoes it. Rows are stepped by the section's width, not the box's,
// and the box must lie inside both image and section.
void copy_to_section(const Image& im, const Scene::Box& b) {
  for (int y = b.y; y < b.y + b.height; ++y) {
    const Rgb* from = im.row(y) + b.x;
    uint32_t* to = g_pixels + static_cast<size_t>(y) * g_section_width + b.x;
    for (int x = 0; x < b.width; ++x) to[x] = (uint32_t(from[x].r) << 16) | (uint32_t(from[x].g) << 8) | from[x].b;
  }
}

// A section of the picture's size, handed to the window with the whole picture in it.
void write_picture(const Image& im) {
  // This does not take the old picture from the window: a section lives while any process holds a
  // handle or view of it.
  if (g_pixels) UnmapViewOfFile(g_pixels);
  if (g_section) CloseHandle(g_section);
  g_pixels = nullptr;
  // Widened before multiplying, then split into the high and low halves that CreateFileMappingW
  // takes.
  const uint64_t bytes = static_cast<uint64_t>(im.width()) * im.height() * 4;
  g_section = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, static_cast<DWORD>(bytes >> 32),
                                 static_cast<DWORD>(bytes), nullptr);
  if (g_section) g_pixels = static_cast<uint32_t*>(MapViewOfFile(g_section, FILE_MAP_WRITE, 0, 0, 0));
  // The duplicate is valid in the window's process only, with read access; read_output() closes it
  // there once it has mapped the section.
  HANDLE theirs = nullptr;
  if (!g_pixels || !DuplicateHandle(GetCurrentProcess(), g_section, g_window_process, &theirs, FILE_MAP_READ, FALSE, 0)) {
    std::fprintf(stderr, "cannot share a picture of %d by %d with the window\n", im.width(), im.height());
    ExitProcess(kSceneCannotShare);
  }
  g_section_width = im.width();
  copy_to_section(im, {0, 0, im.width(), im.height()});
  write_line("picture " + std::to_string(im.width()) + " " + std::to_string(im.height()) + " " +
             std::to_string(reinterpret_cast<uintptr_t>(theirs)));
}

// Needs a section of this image's size from an earlier write_picture(); the frame loop compares
// sizes to ensure it.
void write_patch(const Image& im, const Scene::Box& b) {
  copy_to_section(im, b);
  write_line("patch " + std::to_string(b.x) + " " + std::to_string(b.y) + " " + std::to_string(b.width) + " " +
             std::to_string(b.height));
}

}  // namespace

// Tries the modules in order and tells `broken` the index and reason of each failure. Where none
// loads the result is null, and serve_scene() still answers with "ready" and waits for quit.
SceneOpener module_scene(std::vector<std::string> modules) {
  return [modules = std::move(modules)](const BrokenGauge& broken) {
    for (size_t i = 0; i < modules.size(); ++i) {
      try {
        return open_gauge_scene(modules[i]);
      } catch (const std::exception& e) {
        broken(static_cast<int>(i), e.what());
      }
    }
    return std::unique_ptr<Scene>();
  };
}

int serve_scene(const SceneOpener& open, unsigned watchdog_ms, HANDLE window_process) {
  g_out = GetStdHandle(STD_OUTPUT_HANDLE);
  g_window_process = window_process;
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  // Supervision starts before the scene is opened, because opening it already installs and
  // initialises gauges, which runs module code.
  supervise("the scene", watchdog_ms, report_ending);
  give_up_hung_gauges();

  std::unique_ptr<Scene> scene;
  const BrokenGauge broken = [](int source, const std::string& why) {
    write_line("broken " + std::to_string(source) + " " + one_line(why));
  };
  try {
    scene = open(broken);
  } catch (const std::exception& e) {
    // A failure that belongs to no single module is told with -1; the scene stays null.
    broken(-1, e.what());
  }
  // The source of each of the scene's gauges, by its index in the scene.
  std::vector<int> sources;
  if (scene) {
    for (const PlacedGauge& g : scene->gauges()) {
      const GaugeFrame& f = g.frame;
      // An empty key is sent as "-", since the window reads fields by whitespace and would
      // otherwise take the name for the key. The name comes last because it may hold spaces.
      write_line("gauge " + std::to_string(g.source) + " " + std::to_string(f.x) + " " + std::to_string(f.y) + " " +
                 std::to_string(f.width) + " " + std::to_string(f.height) + " " + std::to_string(f.own_width) + " " +
                 std::to_string(f.own_height) + " " + (g.key.empty() ? std::string("-") : one_line(g.key)) + " " +
                 one_line(g.name));
      for (const stored::MouseRect& m : g.mouse_list) write_mouse(g.source, m);
      std::string reads = "reads " + std::to_string(g.source);
      for (uint32_t t : g.reads) reads += " " + std::to_string(t);
      write_line(reads);
      sources.push_back(g.source);
    }
    for (uint32_t t : scene->tokens()) write_line("token " + std::to_string(t));
  }
  write_line("ready");
  write_given_up();
  const auto write_violations = [&] {
    for (auto& [g, text] : scene->take_violations())
      write_line("violation " + std::to_string(sources.at(g)) + " " + one_line(text));
  };

  // Requests are read on a thread of their own, so that frames keep their pace while none come,
  // and are taken at the next frame: between frames the scene sleeps, which under Wine asks
  // nothing of the Wine server (a wait on an event with a timeout would, at every frame).
  struct Inbox {
    std::mutex mutex;
    std::deque<std::string> lines;
    bool closed = false;
  } inbox;
  std::thread reader([&inbox, in] {
    std::string buffer, line;
    while (read_line(in, buffer, line)) {
      std::lock_guard lock(inbox.mutex);
      inbox.lines.push_back(line);
    }
    std::lock_guard lock(inbox.mutex);
    // Set after the last line is queued, so a closed inbox gets no more requests.
    inbox.closed = true;
  });
  reader.detach();  // it may sit in ReadFile until the window closes the pipe

  // Zero matches no real picture, so the first one goes out whole, in a new section.
  int sent_width = 0, sent_height = 0;  // of the last picture written
  std::map<uint32_t, LiveSweep> sweeps;   // run here, frame by frame, on the window's clock
  DWORD next_frame = GetTickCount();
  bool quit = false;
  while (!quit) {
    std::deque<std::string> lines;
    {
      std::lock_guard lock(inbox.mutex);
      // The swap takes the whole queue at once, so the reader is not held up while requests are
      // carried out.
      lines.swap(inbox.lines);
      // Requests still queued when the input ends are carried out first; the next round, finding
      // none, quits.
      quit = inbox.closed && lines.empty();
    }
    for (const std::string& l : lines) {
      std::istringstream words(l);
      std::string verb;
      words >> verb;
      if (verb == "quit") quit = true;
      if (!scene || quit) continue;
      if (verb == "set") {
        uint32_t token = 0;
        std::string value;
        words >> token >> value;
        // Without this the sweep would overwrite the value at the next frame.
        sweeps.erase(token);
        scene->set_variable(token, std::strtod(value.c_str(), nullptr));
      } else if (verb == "sweep") {
        uint32_t token = 0;
        std::string from, to;
        uint32_t start = 0;
        // A sweep with a missing or unreadable field is ignored, and a running one for that token
        // goes on.
        if (words >> token >> from >> to >> start)
          sweeps[token] = {std::strtod(from.c_str(), nullptr), std::strtod(to.c_str(), nullptr), start};
      } else if (verb == "place") {
        int source = -1, x = 0, y = 0, w = 0, h = 0;
        if (words >> source >> x >> y >> w >> h) scene->place(source, x, y, w, h);
      }
    }
    if (quit) break;
    const DWORD now = GetTickCount();
    // The signed difference stays right when the tick count wraps to 0. A frame due at 1000 and
    // taken at 1010 puts the next at 1055; taken at 1060, more than a frame late, it puts it at
    // 1115.
    if (static_cast<int32_t>(now - next_frame) >= 0) {
      // At the frame rate, without drifting; after a stall, from now.
      next_frame = static_cast<int32_t>(now - next_frame) > static_cast<int32_t>(kFrameMs) ? now + kFrameMs : next_frame + kFrameMs;
      if (scene) {
        for (const auto& [token, w] : sweeps) scene->set_variable(token, w.at(now));
        scene->frame();
        write_given_up();
        write_violations();
        const Image& picture = scene->picture();
        const std::vector<Scene::Box> boxes = scene->changed();
        // With no changed box nothing is sent and the sent size stays as it was, so a new size is
        // still noticed at the next change.
        if (!boxes.empty() && (picture.width() != sent_width || picture.height() != sent_height)) {
          sent_width = picture.width(), sent_height = picture.height();
          write_picture(picture);
        } else {
          // Empty boxes must be held back: read_output() stops reading at a patch without area.
          for (const Scene::Box& b : boxes)
            if (!b.empty()) write_patch(picture, b);
        }
      }
    }
    // A late frame gives zero or less and must not reach Sleep: -5 as a DWORD would be a wait of
    // some 49 days.
    const int32_t wait = static_cast<int32_t>(next_frame - GetTickCount());
    if (wait > 0) Sleep(static_cast<DWORD>(wait));
  }
  {
    // The scene is destroyed here, not at the return, so that module code run by its teardown is
    // marked with the first gauge's source.
    const Running r(sources.empty() ? -1 : sources.front());
    scene.reset();
  }
  return 0;
}

std::unique_ptr<SceneProcess> SceneProcess::start(const std::vector<std::string>& args, unsigned watchdog_ms, HWND window,
                                                  UINT wake) {
  std::unique_ptr<SceneProcess> p(new SceneProcess);
  p->window_ = window;
  p->wake_ = wake;
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE child_in = nullptr, child_out = nullptr, child_err = nullptr;
  // The output pipe asks for a buffer of 1 MiB, so that the child can write many lines before it
  // has to wait for the reader.
  if (!CreatePipe(&child_in, &p->to_child_, &inherit, 0) || !CreatePipe(&p->from_child_, &child_out, &inherit, 1 << 20) ||
      !CreatePipe(&p->errors_, &child_err, &inherit, 0))
    throw HostError("cannot make the pipes to the scene process");
  // The ends kept here must not be inherited: a child holding the write end of its own input would
  // never see that input end.
  SetHandleInformation(p->to_child_, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(p->from_child_, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(p->errors_, HANDLE_FLAG_INHERIT, 0);

  // The child hands its picture's section to this process through a handle of it it inherits.
  HANDLE self = nullptr;
  // GetCurrentProcess() gives a pseudo handle that would mean the child itself once passed on, so
  // a real, inheritable one is made. If that fails the child gets 0 and ends with
  // kSceneCannotShare at its first picture.
  if (!DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &self, PROCESS_DUP_HANDLE, TRUE, 0))
    self = nullptr;
  std::vector<std::string> line = {"__live-scene", "--watchdog", std::to_string(watchdog_ms), "--window-process",
                                   std::to_string(reinterpret_cast<uintptr_t>(self))};
  line.insert(line.end(), args.begin(), args.end());
  const auto close_theirs = [&] {
    CloseHandle(child_in);
    CloseHandle(child_out);
    CloseHandle(child_err);
    if (self) CloseHandle(self);
  };
  try {
    p->pi_ = start_gaugehost(line, {child_in, child_out, child_err}, CREATE_NO_WINDOW, "the scene process");
  } catch (...) {
    close_theirs();
    throw;
  }
  // A pipe ends only when every write handle to it is closed, so copies left open here would keep
  // both reader threads waiting after the child is gone.
  close_theirs();
  // Manual reset, so it stays set once read_errors() ends, and made before the threads that use
  // it.
  p->errors_done_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  p->reader_ = std::thread([q = p.get()] { q->read_output(); });
  p->error_reader_ = std::thread([q = p.get()] { q->read_errors(); });
  return p;
}

SceneProcess::~SceneProcess() {
  // The order matters: the child's end closes its pipe ends, which lets the threads finish, and
  // the handles and view they use are released only after the joins.
  send("quit");
  if (WaitForSingleObject(pi_.hProcess, 1000) != WAIT_OBJECT_0) TerminateProcess(pi_.hProcess, kSceneEnded);
  CloseHandle(to_child_);
  if (reader_.joinable()) reader_.join();
  if (error_reader_.joinable()) error_reader_.join();
  CloseHandle(from_child_);
  CloseHandle(errors_);
  if (pixels_) UnmapViewOfFile(pixels_);
  CloseHandle(pi_.hProcess);
  CloseHandle(pi_.hThread);
  CloseHandle(errors_done_);
}

void SceneProcess::send(const std::string& line) {
  const std::string l = line + "\n";
  DWORD done = 0;
  // A failed write is not reported here; the child's end reaches the window as an Ended message.
  WriteFile(to_child_, l.data(), static_cast<DWORD>(l.size()), &done, nullptr);
}

void SceneProcess::terminate() { TerminateProcess(pi_.hProcess, kSceneEnded); }

std::vector<SceneMessage> SceneProcess::take() {
  std::lock_guard lock(mutex_);
  std::vector<SceneMessage> out(std::make_move_iterator(queue_.begin()), std::make_move_iterator(queue_.end()));
  queue_.clear();
  return out;
}

void SceneProcess::push(SceneMessage m) {
  bool was_empty = false;
  {
    std::lock_guard lock(mutex_);
    was_empty = queue_.empty();
    queue_.push_back(std::move(m));
  }
  // One wake for what piles up until the window takes it: take() empties the queue.
  if (was_empty) PostMessageA(window_, wake_, 0, 0);
}

// Runs on the reader thread until the child's output ends or a picture or patch line fails its
// checks; either way the last message queued is Ended.
void SceneProcess::read_output() {
  std::string buffer, line;
  using K = SceneMessage::Kind;
  while (read_line(from_child_, buffer, line)) {
    std::istringstream w(line);
    std::string verb;
    w >> verb;
    SceneMessage m;
    auto rest = [&] {
      std::string r;
      std::getline(w, r);
      // Extraction stops before the space that follows a field, so that one character is dropped.
      return r.empty() ? r : r.substr(1);
    };
    if (verb == "gauge") {
      m.kind = K::Gauge;
      GaugeFrame& f = m.placed.frame;
      w >> m.gauge >> f.x >> f.y >> f.width >> f.height >> f.own_width >> f.own_height >> m.placed.key;
      if (m.placed.key == "-") m.placed.key.clear();
      m.placed.source = m.gauge;
      m.placed.name = rest();
    } else if (verb == "mouse") {
      m.kind = K::Mouse;
      int cursor = 0;
      w >> m.gauge >> m.mouse.kind >> m.mouse.box.x >> m.mouse.box.y >> m.mouse.box.width >> m.mouse.box.height >> cursor >>
          m.mouse.help_id >> m.mouse.mouse_flags >> m.mouse.event_id;
      m.mouse.cursor = cursor;
    } else if (verb == "reads") {
      m.kind = K::Reads;
      w >> m.gauge;
      for (uint32_t t; w >> t;) m.placed.reads.push_back(t);
    } else if (verb == "token") {
      m.kind = K::Token;
      w >> m.number;
    } else if (verb == "broken" || verb == "violation") {
      m.kind = verb == "broken" ? K::Broken : K::Violation;
      w >> m.gauge;
      m.text = rest();
    } else if (verb == "fault" || verb == "given-up") {
      m.kind = verb == "fault" ? K::Fault : K::GivenUp;
      w >> m.gauge;
      m.text = rest();
      const size_t tab = m.text.find('\t');
      // Without a tab the whole rest is taken as the routine and the text is left empty.
      m.routine = m.text.substr(0, tab);
      m.text = tab == std::string::npos ? "" : m.text.substr(tab + 1);
    } else if (verb == "picture") {
      // A new section: the old one is let go, the new one mapped (it holds the whole picture).
      int width = 0, height = 0;
      uintptr_t handle = 0;
      w >> width >> height >> handle;
      if (pixels_) UnmapViewOfFile(pixels_);
      pixels_ = nullptr;
      // Checked before the size is used for a mapping and a copy; the sides come first, and the
      // product is taken in 64 bits.
      if (width <= 0 || height <= 0 || width > kMaxPictureSide || height > kMaxPictureSide ||
          static_cast<uint64_t>(width) * height > kMaxPicturePixels)
        break;
      HANDLE section = reinterpret_cast<HANDLE>(handle);
      pixels_ = static_cast<const uint32_t*>(
          MapViewOfFile(section, FILE_MAP_READ, 0, 0, static_cast<size_t>(width) * height * 4));
      // The view keeps the section alive without the handle.
      CloseHandle(section);
      if (!pixels_) break;
      pixels_width_ = width, pixels_height_ = height;
      m.kind = K::Picture;
      m.picture = from_section({0, 0, width, height});
    } else if (verb == "patch") {
      Scene::Box b;
      w >> b.x >> b.y >> b.width >> b.height;
      // Compared by subtraction, which cannot overflow once x and y are known not to be negative:
      // in a picture 100 wide, a box at 90 may be 10 wide, not 20.
      if (!pixels_ || b.empty() || b.x < 0 || b.y < 0 || b.width > pixels_width_ - b.x || b.height > pixels_height_ - b.y)
        break;
      m.kind = K::Patch;
      m.x = b.x, m.y = b.y;
      m.picture = from_section(b);
    } else if (verb != "ready") {
      // An unknown verb is skipped; "ready" goes on with the message's default kind.
      continue;
    }
    push(std::move(m));
  }
  // Lets the exit status settle; a process still running after the wait gives STILL_ACTIVE (259)
  // instead.
  WaitForSingleObject(pi_.hProcess, 2000);
  DWORD code = 0;
  GetExitCodeProcess(pi_.hProcess, &code);
  // Gives the other thread time to collect the last of standard error before its tail is copied.
  WaitForSingleObject(errors_done_, 1000);
  SceneMessage end;
  end.kind = K::Ended;
  end.number = code;
  {
    std::lock_guard lock(mutex_);
    end.text = error_tail_;
  }
  push(std::move(end));
}

// Copies the part out, so the message stays valid when the section changes or is replaced. The box
// must already be checked against the picture.
Image SceneProcess::from_section(const Scene::Box& b) const {
  Image im(b.width, b.height);
  for (int y = 0; y < b.height; ++y) {
    const uint32_t* from = pixels_ + static_cast<size_t>(b.y + y) * pixels_width_ + b.x;
    Rgb* to = im.row(y);
    for (int x = 0; x < b.width; ++x)
      to[x] = {static_cast<uint8_t>(from[x] >> 16), static_cast<uint8_t>(from[x] >> 8), static_cast<uint8_t>(from[x])};
  }
  return im;
}

void SceneProcess::read_errors() {
  char chunk[1024];
  DWORD got = 0;
  // Reading goes on to the end even though only a tail is kept, since a full pipe would block the
  // child. With 1900 bytes held, a chunk of 1024 drops the oldest 924.
  while (ReadFile(errors_, chunk, sizeof chunk, &got, nullptr) && got) {
    std::lock_guard lock(mutex_);
    error_tail_.append(chunk, got);
    if (error_tail_.size() > 2000) error_tail_.erase(0, error_tail_.size() - 2000);
  }
  SetEvent(errors_done_);
}

}  // namespace zel::host::live
