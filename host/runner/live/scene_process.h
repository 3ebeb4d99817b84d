// `gaugehost live` runs its scene in a child process (gaugehost itself, `__live-scene`),
// so that a module that crashes or hangs ends that process and the window reports it.
//
// The child updates, generates and draws its scene about 18 times a second on its own. It keeps
// the picture in a section of W*H 32-bit pixels (0x00RRGGBB, rows top down) that it hands the
// window (through the window's process handle it inherits, --window-process), so that pixels do
// not pass through the pipe, and writes `picture W H SECTION` (SECTION: the section's handle in
// the window's process) first and whenever the picture's size changes, and `patch X Y W H` when
// only that part changed, once the section holds it. The window reads a part as the line comes;
// a part the child changes again meanwhile comes again in the next line, so that what the window
// shows after the last line is what the section holds.
// Requests, one line each, on the child's standard input:
//   set TOKEN VALUE        a host variable, from the next frame on (ending its sweep)
//   sweep TOKEN FROM TO START   a host variable swept (LiveSweep) from the tick count START on:
//                          the child sets it at every frame, on the clock the window shares
//   place I X Y W H        the gauge of source I (a panel's) moved to X, Y and sized W by H
//   quit
// A click is the window's: it holds every gauge's mouse list and the event map, and sends the
// values a click changes.
// What the child writes on its standard output, once at the start:
//   gauge I X Y W H OW OH KEY NAME   a gauge placed in the picture at W by H, its own size OW by
//                          OH (I: the index of its module argument, or of its line in the panel
//                          window's list of gauges; KEY: that line's key, - for a module)
//   mouse I KIND X Y W H CURSOR HELP FLAGS EVENT   an entry of its mouse list, in order
//   reads I T...           the host variables the records of gauge I name
//   token T                a host variable its records name
//   broken I TEXT          module I could not be loaded
//   ready
// then pictures, and `violation I TEXT` for a breach of the host's contract;
//   given-up I ROUTINE<TAB>did not return within N ms   a routine of gauge I hung in the module's
//                          own code and was given up there: the gauge is left out of every later
//                          frame (its last picture stays), the others go on
// and, when module code crashes, or does not return within the watchdog's time where it cannot
// be given up (outside its module's code), before it ends:
//   fault I ROUTINE<TAB>TEXT
// and ends with kSceneCrashed or kSceneHung.
#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "image.h"
#include "scene.h"

namespace zel::host::live {

// The scene process's exit statuses, as the window sees them.
enum SceneStatus : int {
  kSceneDone = 0,     // it was told to quit, or the window went away
  kSceneCrashed = 3,  // module code crashed (after its fault line)
  kSceneHung = 4,     // module code did not return within the watchdog's time (after its fault line)
  kSceneCannotShare = 5,  // the picture's memory could not be shared with the window (said on standard error)
  kSceneEnded = 9,    // the window ended it (a hang its own watchdog did not catch, or no answer to quit)
};

// The child's side: opens the scene (which tells `broken` of each module that does not load)
// and answers requests until `quit` or the end of its input. Returns the process exit status.
using SceneOpener = std::function<std::unique_ptr<Scene>(const BrokenGauge& broken)>;
int serve_scene(const SceneOpener& open, unsigned watchdog_ms, HANDLE window_process);
// The scene of one module: the first of `modules` that loads.
SceneOpener module_scene(std::vector<std::string> modules);

struct SceneMessage {
  enum class Kind { Gauge, Mouse, Reads, Token, Broken, Ready, Violation, Picture, Patch, Fault, GivenUp, Ended };
  Kind kind = Kind::Ready;
  int gauge = -1;
  std::string text;      // Broken, Violation, Fault, GivenUp: what happened; Fault, GivenUp: after the routine
  std::string routine;   // Fault, GivenUp
  PlacedGauge placed;    // Gauge; Reads: its `reads`
  stored::MouseRect mouse{};  // Mouse
  uint32_t number = 0;   // Token: the token; Ended: the exit status
  Image picture;         // Picture, Patch
  int x = 0, y = 0;      // Patch: where it goes
};

// The window's side.
class SceneProcess {
 public:
  // Starts `gaugehost __live-scene` with `args` (the module files, or a panel file and its
  // options). Whenever messages wait, `wake` is posted to `window`. Throws HostError where the
  // process cannot be started.
  static std::unique_ptr<SceneProcess> start(const std::vector<std::string>& args, unsigned watchdog_ms, HWND window,
                                             UINT wake);
  ~SceneProcess();
  SceneProcess(const SceneProcess&) = delete;
  SceneProcess& operator=(const SceneProcess&) = delete;

  void send(const std::string& line);
  std::vector<SceneMessage> take();
  // Ends the process at once (a hang the child's own watchdog did not catch).
  void terminate();

 private:
  SceneProcess() = default;
  void read_output();
  void read_errors();
  void push(SceneMessage m);
  Image from_section(const Scene::Box& b) const;  // a part of the child's picture

  PROCESS_INFORMATION pi_{};
  HANDLE to_child_ = nullptr, from_child_ = nullptr, errors_ = nullptr, errors_done_ = nullptr;
  HWND window_ = nullptr;
  UINT wake_ = 0;
  std::thread reader_, error_reader_;
  std::mutex mutex_;
  std::deque<SceneMessage> queue_;
  std::string error_tail_;  // the end of the child's standard error
  const uint32_t* pixels_ = nullptr;  // the child's picture, mapped (reader thread)
  int pixels_width_ = 0, pixels_height_ = 0;
};

}  // namespace zel::host::live
