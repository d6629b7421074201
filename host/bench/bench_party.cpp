// bench-party: how long the party leaves the display between songs.
// `vexo3 party` beside this program plays ten short songs of a catalogue of
// its own in turn, on the real clock, the synthesizer writing into a WAV
// file, with the stand-in display logging every message it gets on the
// monotonic clock. A gap runs from the display's first PlayStopped for a
// song that ended (the player core posts it as it turns the song's end into
// the host's EndNotify) to the display's PlayStarted for the next song: the
// host's stop, the next queue head taken, the display told the queue, the
// song loaded and started. Every song must play to its end: one stopped
// early fails the run.
//
// bench-party
#include "album/tests/support/song_tree.h"
#include "platform/sys/library.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kSongs = 10;
constexpr double kGoalMs = 500;
// Each song plays about a second; one that stops far sooner was cut short.
constexpr double kShortestSongMs = 700;

std::string Run(const std::string& command, int* status) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) {
    *status = -1;
    return out;
  }
  char chunk[4096];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, p)) > 0;)
    out.append(chunk, n);
  *status = pclose(p);
  return out;
}

} // namespace

int main() {
  const std::string bin = sys::ProgramFolder();
  char pattern[] = "/tmp/vexo3-bench-party-XXXXXX";
  if (!mkdtemp(pattern)) {
    std::perror("bench-party: mkdtemp");
    return 1;
  }
  const std::string dir = pattern;
  namespace fs = std::filesystem;
  fs::create_directory(dir + "/run");
  fs::permissions(dir + "/run", fs::perms::owner_all);
  fs::create_directory(dir + "/album");
  const std::string env = "VEXO_CONFIG_DIR=" + dir + "/album VEXO_RUNTIME_DIR=" + dir +
                          "/run VEXO_SETTINGS_FILE=" + dir + "/settings.ini VEXO_SYNTH_WAV=" +
                          dir + "/synth.wav VEXO_DISPLAY_LOG_TIMES=1 QT_QPA_PLATFORM=offscreen ";
  if (!album::testing::MakeSongFolder(dir + "/songs", kSongs, "Song")) {
    std::fprintf(stderr, "bench-party: the songs cannot be written in %s\n", dir.c_str());
    return 1;
  }
  int status = 0;
  Run(env + bin + "/vexo3 album build " + dir + "/songs 2>&1", &status);
  if (status != 0) {
    std::fprintf(stderr, "bench-party: the catalogue cannot be built\n");
    return 1;
  }
  std::string numbers;
  std::istringstream list(Run(env + bin + "/vexo3 album list", &status));
  for (std::string line; std::getline(list, line);)
    if (line.find('\t') != std::string::npos)
      numbers += " " + line.substr(0, line.find('\t'));
  const std::string log = dir + "/display.log";
  const std::string out = Run(env + bin + "/vexo3 party" + numbers + " --display-log " + log +
                                  " < /dev/null 2>&1",
                              &status);
  if (status != 0) {
    std::fprintf(stderr, "bench-party: the party failed:\n%s", out.c_str());
    return 1;
  }

  // "NS user 258 0" (PlayStopped) and "NS user 257 0" (PlayStarted).
  std::vector<double> gaps, plays;
  int started = 0;
  long long startedAt = -1, stoppedAt = -1;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) {
    long long ns = 0;
    unsigned code = 0;
    if (std::sscanf(line.c_str(), "%lld user %u", &ns, &code) != 2)
      continue;
    if (code == 258 && startedAt >= 0 && stoppedAt < 0) {
      stoppedAt = ns; // the end's; the host's stop sends another
      plays.push_back(static_cast<double>(ns - startedAt) / 1e6);
    } else if (code == 257) {
      ++started;
      if (stoppedAt >= 0)
        gaps.push_back(static_cast<double>(ns - stoppedAt) / 1e6);
      startedAt = ns;
      stoppedAt = -1;
    }
  }
  fs::remove_all(dir);
  if (started != kSongs || gaps.size() != static_cast<size_t>(kSongs - 1) ||
      plays.size() != static_cast<size_t>(kSongs)) {
    std::fprintf(stderr, "bench-party: %d songs started, %zu gaps seen\n%s", started, gaps.size(),
                 out.c_str());
    return 1;
  }
  const double shortest = *std::min_element(plays.begin(), plays.end());
  if (shortest < kShortestSongMs) {
    std::fprintf(stderr, "bench-party: a song stopped after %.1f ms, before its end\n%s", shortest,
                 out.c_str());
    return 1;
  }
  std::sort(gaps.begin(), gaps.end());
  const double median = (gaps[gaps.size() / 2] + gaps[(gaps.size() - 1) / 2]) / 2;
  std::printf("%d songs, %zu changes; goal: median under %.0f ms (%s)\n", kSongs, gaps.size(),
              kGoalMs, median < kGoalMs ? "met" : "NOT met");
  std::printf("party-change-median: %.1f ms\n", median);
  std::printf("party-change-worst: %.1f ms\n", gaps.back());
  std::printf("party-change-best: %.1f ms\n", gaps.front());
  std::printf("party-shortest-song: %.1f ms\n", shortest);
  return 0;
}
