// The supervisor of module code: one crash filter, one watchdog and one record of the module code
// running, for every gaugehost process that runs module code (the commands, check --run's child
// process, the live window's scene process).
//
// A crash (an exception nothing handles) or a routine that runs longer than the timeout ends the
// process: the supervisor works out what happened and where, and hands that to the process's
// reporter, which writes it; the process then ends with the status the reporter gives. The report
// is made on the watchdog's own thread, with a healthy stack, and takes neither the loader lock
// nor the heap: the faulting thread may hold either (a module can fault inside the system loader,
// in its entry point or in what its TLS directory points at), so an address is placed through
// the table of loaded images the supervisor keeps, and the texts live in static buffers.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace zel::host {

// What ended the process, as the reporter is handed it. Every text is in static storage.
struct Ending {
  enum class Kind { Crash, Hang };
  Kind kind;
  const char* command_file;  // the file the command was given (a module or a panel file)
  const char* module;        // the module whose code ran (the command's file when no other)
  const char* routine;       // the routine or step that ran; null for the host's own work
  int gauge;                 // the live scene's index of the gauge that ran; -1 for none
  const char* what;          // Crash: "an access violation reading address 0x00000000 (exception
                             // 0xc0000005) at 0x00401234, offset 0x1234 in X.gau"
  unsigned timeout_ms;       // Hang: the time it was given
};
// Writes the report (with WriteFile alone) and returns the process's exit status.
using Reporter = int (*)(const Ending&);

// Arms the supervisor: installs the crash filter, starts the watchdog (a routine that runs longer
// than `timeout_ms` is a hang) and notes the images loaded so far. `command_file` lives as long
// as the process.
void supervise(const char* command_file, unsigned timeout_ms, Reporter report);
// Stops the watchdog, so that the process ends with no thread of the supervisor running. A crash
// after this is still reported.
void stop_watchdog();

// In the live scene's process, and no other: a routine of a gauge that runs longer than the
// timeout while the thread running it is inside that gauge's own module image (code that imports
// nothing and holds no lock) is given up there, and the process goes on. The watchdog suspends
// the thread, sends it to probe_call's give-up landing and resumes it; the routine's probe_call
// returns with given_up set, and take_given_up hands out the gauge. Where the thread is anywhere
// else (the host, a system library, the loader), where no gauge or image is marked, or where the
// thread has not left the routine kGiveUpGraceMs later, the process ends as for any hang.
// Called once, after supervise, on the one thread that runs module code.
void give_up_hung_gauges();
inline constexpr unsigned kGiveUpGraceMs = 200;

// A gauge whose routine was given up. The text is in static storage.
struct GivenUp {
  int gauge;            // as the Running around the routine marked it
  const char* routine;  // the routine given up, as a hang's report names it
  unsigned timeout_ms;  // the time it was given
};
// The next gauge given up that this has not handed out yet; false when none waits. Called on the
// thread that runs module code.
bool take_given_up(GivenUp& out);

// Marks the module code that runs while it lives: a crash or a hang names it, and the timeout
// counts from its start. A null routine marks host work the timeout does not count; a null
// module or a gauge of kSameGauge keeps the one marked around it. `image` is the module's loaded
// image, where its code may be given up (give_up_hung_gauges); it goes with the module. Every
// text must outlive it.
class Running {
 public:
  static constexpr int kSameGauge = -2;
  explicit Running(const char* routine, const char* module = nullptr, int gauge = kSameGauge,
                   HMODULE image = nullptr);
  ~Running();
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;

 private:
  const char* routine_;
  const char* module_;
  int gauge_;
  HMODULE image_;
};

// The routine marked now (null for none), for reports that are not crashes.
const char* running_routine();

// Notes every image loaded now in the table that places a fault's address; the loader's lock is
// free when this is called (after a module is loaded or freed, never during).
void note_loaded_images();

// The loading of one module, as a supervised step: exceptions raised inside its image while the
// loader runs its entry point or TLS callbacks are swallowed by the loader, which then says only
// that the module did not load. A LoadWatch notes the first of them, so that a failed load ends
// with the report of that fault (end_with_load_fault) instead.
class LoadWatch {
 public:
  // The image is known by its size and entry point, as its file gives them.
  LoadWatch(uint32_t size_of_image, uint32_t entry_rva);
  ~LoadWatch();
  LoadWatch(const LoadWatch&) = delete;
  LoadWatch& operator=(const LoadWatch&) = delete;
  // Whether module code faulted during the load.
  bool faulted() const;
  // Reports the fault as a crash of the step marked now and ends the process.
  [[noreturn]] void end_with_load_fault() const;
};

// Small texts built in fixed buffers, for reports made where nothing may allocate.
class FixedText {
 public:
  FixedText(char* buffer, size_t size) : buf_(buffer), size_(size) { buf_[0] = 0; }
  FixedText& add(const char* s);
  FixedText& hex(uint32_t v);  // 0x0000abcd
  FixedText& number(uint32_t v);
  const char* c_str() const { return buf_; }
  size_t size() const { return used_; }

 private:
  char* buf_;
  size_t size_, used_ = 0;
};
// Writes the text to a handle, with WriteFile alone.
void write_text(HANDLE h, const char* text);

}  // namespace zel::host
