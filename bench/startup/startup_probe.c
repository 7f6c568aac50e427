// Measures a window program's start-up from outside, as whole processes on an X display:
//   startup_probe [--seed DIR] RUNS PROGRAM [ARGS...]
// Each run starts PROGRAM in a process group of its own, with a fresh XDG_DATA_HOME (a copy of
// DIR's contents when given, copied before the clock starts), and ends when the lock screen's
// badge shows on the screen: the disc of Tailwind blue-100 (#dbeafe) behind the padlock, which
// neither the loading nor the set-up screen paints, and which the bare program paints too. Printed per run and
// as the median: the wall time from exec to that moment, and the peak of the summed resident
// memory of every process in the group (WebKit's web and network processes included).

#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dirent.h>
#include <ftw.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now_seconds(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

// Resident kilobytes of every process whose process group is `group`.
static long group_rss_kb(pid_t group) {
  DIR* proc = opendir("/proc");
  if (!proc) return 0;
  long total = 0;
  const long page_kb = sysconf(_SC_PAGESIZE) / 1024;
  struct dirent* entry;
  while ((entry = readdir(proc))) {
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
    char path[300];
    snprintf(path, sizeof path, "/proc/%s/stat", entry->d_name);
    FILE* stat = fopen(path, "r");
    if (!stat) continue;
    char line[1024];
    const size_t got = fread(line, 1, sizeof line - 1, stat);
    fclose(stat);
    line[got] = '\0';
    // After the command name in parentheses: state, ppid, pgrp.
    const char* close = strrchr(line, ')');
    int ppid = 0, pgrp = 0;
    char state = 0;
    if (!close || sscanf(close + 2, "%c %d %d", &state, &ppid, &pgrp) != 3 || pgrp != group) continue;
    snprintf(path, sizeof path, "/proc/%s/statm", entry->d_name);
    FILE* statm = fopen(path, "r");
    if (!statm) continue;
    long size = 0, resident = 0;
    if (fscanf(statm, "%ld %ld", &size, &resident) == 2) total += resident * page_kb;
    fclose(statm);
  }
  closedir(proc);
  return total;
}

// Whether the badge's blue-100 covers most of its disc: 64 pixels across, some 3,200 pixels less
// the padlock's strokes. A few pixels of that colour can come from anti-aliasing elsewhere;
// two thousand cannot.
enum { kMarkerPixels = 2000 };

static int marker_shown(Display* display) {
  Window root = DefaultRootWindow(display);
  XWindowAttributes attributes;
  XGetWindowAttributes(display, root, &attributes);
  XImage* image = XGetImage(display, root, 0, 0, (unsigned)attributes.width, (unsigned)attributes.height, AllPlanes, ZPixmap);
  if (!image) return 0;
  int found = 0;
  for (int y = 0; y < image->height && found < kMarkerPixels; ++y) {
    const unsigned char* row = (const unsigned char*)image->data + (long)y * image->bytes_per_line;
    for (int x = 0; x < image->width; ++x) {
      const unsigned long pixel = image->bits_per_pixel == 32 ? ((const unsigned int*)row)[x] : XGetPixel(image, x, y);
      const int r = (int)((pixel >> 16) & 0xff), g = (int)((pixel >> 8) & 0xff), b = (int)(pixel & 0xff);
      if (abs(r - 0xdb) <= 3 && abs(g - 0xea) <= 3 && abs(b - 0xfe) <= 3 && ++found >= kMarkerPixels) break;
    }
  }
  XDestroyImage(image);
  return found >= kMarkerPixels;
}

// cp -a SEED/. INTO: the prepared data folder, attributes and all.
static int copy_seed(const char* seed, const char* into) {
  char from[4096];
  snprintf(from, sizeof from, "%s/.", seed);
  const pid_t child = fork();
  if (child == 0) {
    execlp("cp", "cp", "-a", "--", from, into, (char*)NULL);
    _exit(127);
  }
  int status = 0;
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

static int remove_entry(const char* path, const struct stat* info, int type, struct FTW* walk) {
  (void)info, (void)type, (void)walk;
  return remove(path);
}

static int compare(const void* a, const void* b) {
  const double x = *(const double*)a, y = *(const double*)b;
  return (x > y) - (x < y);
}

int main(int argc, char** argv) {
  const char* seed = NULL;
  if (argc >= 3 && strcmp(argv[1], "--seed") == 0) {
    seed = argv[2];
    argv += 2;
    argc -= 2;
  }
  if (argc < 3) {
    fprintf(stderr, "usage: startup_probe [--seed DIR] RUNS PROGRAM [ARGS...]\n");
    return 2;
  }
  int runs = atoi(argv[1]);
  if (runs < 1) {
    fprintf(stderr, "startup_probe: RUNS must be at least 1\n");
    return 2;
  }
  Display* display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "startup_probe: no X display\n");
    return 2;
  }
  double walls[64], peaks[64];
  for (int run = 0; run < runs && run < 64; ++run) {
    const char* tmp = getenv("TMPDIR");
    char data_home[4096];
    snprintf(data_home, sizeof data_home, "%s/keldravine-startup-XXXXXX", tmp && *tmp ? tmp : "/tmp");
    if (!mkdtemp(data_home)) return 2;
    if (seed && !copy_seed(seed, data_home)) {
      fprintf(stderr, "startup_probe: cannot copy %s\n", seed);
      return 2;
    }
    // A window of the run before (or of the other program) must not end this one.
    for (int waited = 0; marker_shown(display) && waited < 500; ++waited) usleep(10000);
    const double started = now_seconds();
    const pid_t child = fork();
    if (child == 0) {
      setpgid(0, 0);
      setenv("XDG_DATA_HOME", data_home, 1);
      execvp(argv[2], argv + 2);
      _exit(127);
    }
    setpgid(child, child);
    long peak = 0;
    double wall = -1;
    while (now_seconds() - started < 60) {
      const long rss = group_rss_kb(child);
      if (rss > peak) peak = rss;
      if (marker_shown(display)) {
        wall = now_seconds() - started;
        break;
      }
      int status;
      if (waitpid(child, &status, WNOHANG) == child) break;
      usleep(5000);
    }
    kill(-child, SIGTERM);
    usleep(300000);
    kill(-child, SIGKILL);
    waitpid(child, NULL, 0);
    nftw(data_home, remove_entry, 16, FTW_DEPTH | FTW_PHYS);
    if (wall < 0) {
      fprintf(stderr, "startup_probe: %s never showed the lock screen badge\n", argv[2]);
      return 1;
    }
    walls[run] = wall;
    peaks[run] = (double)peak;
    printf("run %d: %.0f ms, %.0f MB\n", run + 1, wall * 1e3, (double)peak / 1024);
    fflush(stdout);
    usleep(500000);  // the screen clears before the next start
  }
  if (runs > 64) runs = 64;
  qsort(walls, (size_t)runs, sizeof walls[0], compare);
  qsort(peaks, (size_t)runs, sizeof peaks[0], compare);
  printf("median %.1f ms %.1f MB\n", walls[runs / 2] * 1e3, peaks[runs / 2] / 1024);
  XCloseDisplay(display);
  return 0;
}
