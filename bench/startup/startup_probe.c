// Measures a window program's start-up from outside, as whole processes on an X display:
//   startup_probe RUNS PROGRAM [ARGS...]
// Each run starts PROGRAM in a process group of its own, with a fresh XDG_DATA_HOME, and ends when
// the page's answer to its first call shows on the screen: the green of the "pong" line. Printed
// per run and as the median: the wall time from exec to that moment, and the peak of the summed
// resident memory of every process in the group (WebKit's web and network processes included).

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

// Whether the answer's green (Tailwind green-300, #86efac) covers a few dozen pixels: "pong" in
// the page's text size has some eighty of them.
static int answer_shown(Display* display) {
  Window root = DefaultRootWindow(display);
  XWindowAttributes attributes;
  XGetWindowAttributes(display, root, &attributes);
  XImage* image = XGetImage(display, root, 0, 0, (unsigned)attributes.width, (unsigned)attributes.height, AllPlanes, ZPixmap);
  if (!image) return 0;
  int found = 0;
  for (int y = 0; y < image->height && found < 30; ++y) {
    const unsigned char* row = (const unsigned char*)image->data + (long)y * image->bytes_per_line;
    for (int x = 0; x < image->width; ++x) {
      const unsigned long pixel = image->bits_per_pixel == 32 ? ((const unsigned int*)row)[x] : XGetPixel(image, x, y);
      const int r = (int)((pixel >> 16) & 0xff), g = (int)((pixel >> 8) & 0xff), b = (int)(pixel & 0xff);
      if (abs(r - 0x86) < 8 && abs(g - 0xef) < 8 && abs(b - 0xac) < 8 && ++found >= 30) break;
    }
  }
  XDestroyImage(image);
  return found >= 30;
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
  if (argc < 3) {
    fprintf(stderr, "usage: %s RUNS PROGRAM [ARGS...]\n", argv[0]);
    return 2;
  }
  const int runs = atoi(argv[1]);
  Display* display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "startup_probe: no X display\n");
    return 2;
  }
  double walls[64], peaks[64];
  for (int run = 0; run < runs && run < 64; ++run) {
    char data_home[] = "/tmp/keldravine-startup-XXXXXX";
    if (!mkdtemp(data_home)) return 2;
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
      if (answer_shown(display)) {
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
      fprintf(stderr, "startup_probe: %s never showed its answer\n", argv[2]);
      return 1;
    }
    walls[run] = wall;
    peaks[run] = (double)peak;
    printf("run %d: %.0f ms, %.0f MB\n", run + 1, wall * 1e3, (double)peak / 1024);
    fflush(stdout);
    usleep(500000);  // the screen clears before the next start
  }
  qsort(walls, (size_t)runs, sizeof walls[0], compare);
  qsort(peaks, (size_t)runs, sizeof peaks[0], compare);
  printf("median %.1f ms %.1f MB\n", walls[runs / 2] * 1e3, peaks[runs / 2] / 1024);
  XCloseDisplay(display);
  return 0;
}
