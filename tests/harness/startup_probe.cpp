// mirvane_startup_probe: watches a program come up on the screen from the outside, as a user
// would see it. It starts the program, then every 4 ms looks for the program's window and reads
// that window's rectangle back from the root window (what the X server actually shows, with no
// help from the program), and reports, in microseconds since just before the program's exec:
//
//   mapped <us>             the first poll at which the window is viewable
//   content <us>            the first poll at which at least 0.5% of its pixels are not black
//   frame <n> <us> <path>   with --frames N DIR: each of the first N polls from the map on, saved
//                           as a binary PPM (DIR/frame-<n>.ppm)
//
// Then, with --once, it stops the program and exits; otherwise it stays and takes commands on
// standard input, one a line:
//   capture PATH            saves the window's pixels now; answers "captured PATH WxH+X+Y"
// and stops the program when its standard input closes (or on SIGTERM).
//
// The window is the largest viewable window whose _NET_WM_PID is the program's (two levels
// below the root, so window-manager frames are looked through), or with --class C the largest
// whose WM_CLASS class or instance is C. Without a compositor an unpainted transparent window
// shows black, so "not black" is the program's own paint.
//
// Usage: mirvane_startup_probe [--once] [--class C] [--frames N DIR] [--timeout S]
//                              [--log FILE] -- PROGRAM [ARGS...]
// Exit code 0 when the content became visible, 1 when it did not within the time-out (default
// 20 s), 2 on a usage or X error.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

long long now_us() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000000LL + ts.tv_nsec / 1000;
}

struct Rect {
  Window id = 0;
  int x = 0, y = 0, w = 0, h = 0;
};

struct Options {
  bool once = false;
  std::string wm_class;
  int frames = 0;
  std::string frames_dir;
  double timeout_s = 20;
  std::string log;
  std::vector<char*> argv;
};

int ignore_errors(Display*, XErrorEvent*) { return 0; }

std::optional<long> window_pid(Display* dpy, Window w, Atom net_wm_pid) {
  Atom type;
  int format;
  unsigned long n, after;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(dpy, w, net_wm_pid, 0, 1, False, XA_CARDINAL, &type, &format, &n, &after,
                         &data) != Success || !data) return std::nullopt;
  std::optional<long> pid;
  if (n == 1 && format == 32) pid = *reinterpret_cast<long*>(data);
  XFree(data);
  return pid;
}

bool class_matches(Display* dpy, Window w, const std::string& want) {
  XClassHint hint{};
  if (!XGetClassHint(dpy, w, &hint)) return false;
  bool ok = (hint.res_name && want == hint.res_name) || (hint.res_class && want == hint.res_class);
  if (hint.res_name) XFree(hint.res_name);
  if (hint.res_class) XFree(hint.res_class);
  return ok;
}

// The program's window as it stands: viewable, its rectangle in root coordinates.
std::optional<Rect> find_window(Display* dpy, pid_t pid, const Options& opt, Atom net_wm_pid) {
  Window root = DefaultRootWindow(dpy);
  std::optional<Rect> best;
  auto consider = [&](Window w) {
    bool ours = opt.wm_class.empty() ? window_pid(dpy, w, net_wm_pid) == pid
                                     : class_matches(dpy, w, opt.wm_class);
    if (!ours) return;
    XWindowAttributes a;
    if (!XGetWindowAttributes(dpy, w, &a) || a.map_state != IsViewable) return;
    if (a.width < 2 || a.height < 2) return;
    Window child;
    int x, y;
    XTranslateCoordinates(dpy, w, root, 0, 0, &x, &y, &child);
    if (!best || a.width * a.height > best->w * best->h) best = Rect{w, x, y, a.width, a.height};
  };
  Window r, parent, *top = nullptr;
  unsigned int ntop = 0;
  if (!XQueryTree(dpy, root, &r, &parent, &top, &ntop)) return std::nullopt;
  for (unsigned int i = 0; i < ntop; i++) {
    consider(top[i]);
    Window *kids = nullptr;
    unsigned int nkids = 0;
    if (XQueryTree(dpy, top[i], &r, &parent, &kids, &nkids)) {
      for (unsigned int k = 0; k < nkids; k++) consider(kids[k]);
      if (kids) XFree(kids);
    }
  }
  if (top) XFree(top);
  return best;
}

// The rectangle as the root shows it, clipped to the screen.
XImage* grab(Display* dpy, const Rect& r) {
  const int sw = DisplayWidth(dpy, DefaultScreen(dpy));
  const int sh = DisplayHeight(dpy, DefaultScreen(dpy));
  const int x0 = std::max(0, r.x), y0 = std::max(0, r.y);
  const int x1 = std::min(sw, r.x + r.w), y1 = std::min(sh, r.y + r.h);
  if (x1 <= x0 || y1 <= y0) return nullptr;
  return XGetImage(dpy, DefaultRootWindow(dpy), x0, y0, x1 - x0, y1 - y0, AllPlanes, ZPixmap);
}

bool content_visible(XImage* img) {
  long lit = 0;
  const long total = static_cast<long>(img->width) * img->height;
  for (int y = 0; y < img->height; y++)
    for (int x = 0; x < img->width; x++)
      if ((XGetPixel(img, x, y) & 0xffffff) != 0) lit++;
  return lit * 200 >= total;  // 0.5%
}

bool save_ppm(XImage* img, const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::fprintf(f, "P6\n%d %d\n255\n", img->width, img->height);
  std::vector<unsigned char> row(static_cast<size_t>(img->width) * 3);
  for (int y = 0; y < img->height; y++) {
    for (int x = 0; x < img->width; x++) {
      unsigned long p = XGetPixel(img, x, y);
      row[x * 3] = (p >> 16) & 0xff;
      row[x * 3 + 1] = (p >> 8) & 0xff;
      row[x * 3 + 2] = p & 0xff;
    }
    std::fwrite(row.data(), 1, row.size(), f);
  }
  return std::fclose(f) == 0;
}

pid_t child_pid = 0;

void stop_child() {
  if (child_pid <= 0) return;
  kill(child_pid, SIGTERM);
  for (int i = 0; i < 250; i++) {
    if (waitpid(child_pid, nullptr, WNOHANG) == child_pid) { child_pid = 0; return; }
    usleep(20000);
  }
  kill(child_pid, SIGKILL);
  waitpid(child_pid, nullptr, 0);
  child_pid = 0;
}

void on_term(int) {
  if (child_pid > 0) kill(child_pid, SIGTERM);
  _exit(1);
}

bool parse(int argc, char** argv, Options& opt) {
  int i = 1;
  for (; i < argc; i++) {
    std::string a = argv[i];
    if (a == "--") { i++; break; }
    if (a == "--once") opt.once = true;
    else if (a == "--class" && i + 1 < argc) opt.wm_class = argv[++i];
    else if (a == "--frames" && i + 2 < argc) { opt.frames = std::atoi(argv[++i]); opt.frames_dir = argv[++i]; }
    else if (a == "--timeout" && i + 1 < argc) opt.timeout_s = std::atof(argv[++i]);
    else if (a == "--log" && i + 1 < argc) opt.log = argv[++i];
    else return false;
  }
  for (; i < argc; i++) opt.argv.push_back(argv[i]);
  opt.argv.push_back(nullptr);
  return opt.argv.size() > 1;
}

}  // namespace

int main(int argc, char** argv) {
  Options opt;
  if (!parse(argc, argv, opt)) {
    std::fprintf(stderr, "usage: mirvane_startup_probe [--once] [--class C] [--frames N DIR] "
                         "[--timeout S] [--log FILE] -- PROGRAM [ARGS...]\n");
    return 2;
  }
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) {
    std::fprintf(stderr, "mirvane_startup_probe: cannot open the display\n");
    return 2;
  }
  XSetErrorHandler(ignore_errors);  // windows come and go between two requests
  Atom net_wm_pid = XInternAtom(dpy, "_NET_WM_PID", False);
  signal(SIGTERM, on_term);
  signal(SIGPIPE, SIG_IGN);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);

  const long long t0 = now_us();
  child_pid = fork();
  if (child_pid == 0) {
    if (!opt.log.empty()) {
      int fd = open(opt.log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd >= 0) { dup2(fd, 1); dup2(fd, 2); close(fd); }
    }
    int devnull = open("/dev/null", O_RDONLY);
    if (devnull >= 0) { dup2(devnull, 0); close(devnull); }
    execvp(opt.argv[0], opt.argv.data());
    std::fprintf(stderr, "mirvane_startup_probe: cannot run %s: %s\n", opt.argv[0], std::strerror(errno));
    _exit(127);
  }

  const long long deadline = t0 + static_cast<long long>(opt.timeout_s * 1e6);
  long long mapped = -1, content = -1;
  int saved = 0;
  std::optional<Rect> last;
  while (now_us() < deadline && (content < 0 || saved < opt.frames)) {
    const long long tick = now_us();
    if (waitpid(child_pid, nullptr, WNOHANG) == child_pid) {
      child_pid = 0;
      std::fprintf(stderr, "mirvane_startup_probe: the program ended before its content showed\n");
      return 1;
    }
    last = find_window(dpy, child_pid, opt, net_wm_pid);
    if (last) {
      if (mapped < 0) {
        mapped = tick - t0;
        std::printf("mapped %lld\n", mapped);
      }
      if (XImage* img = grab(dpy, *last)) {
        if (saved < opt.frames) {
          std::string path = opt.frames_dir + "/frame-" + std::to_string(saved) + ".ppm";
          if (save_ppm(img, path)) std::printf("frame %d %lld %s\n", saved, tick - t0, path.c_str());
          saved++;
        }
        if (content < 0 && content_visible(img)) {
          content = tick - t0;
          std::printf("content %lld\n", content);
        }
        XDestroyImage(img);
      }
    }
    const long long next = tick + 4000;
    const long long left = next - now_us();
    if (left > 0) usleep(static_cast<useconds_t>(left));
  }
  if (content < 0) {
    std::fprintf(stderr, "mirvane_startup_probe: no content within %.0f s\n", opt.timeout_s);
    stop_child();
    return 1;
  }
  if (opt.once) {
    stop_child();
    return 0;
  }

  char line[4096];
  while (std::fgets(line, sizeof line, stdin)) {
    std::string cmd(line);
    while (!cmd.empty() && (cmd.back() == '\n' || cmd.back() == '\r')) cmd.pop_back();
    if (cmd.rfind("capture ", 0) != 0) {
      std::printf("error unknown command\n");
      continue;
    }
    std::string path = cmd.substr(8);
    last = find_window(dpy, child_pid, opt, net_wm_pid);
    XImage* img = last ? grab(dpy, *last) : nullptr;
    if (img && save_ppm(img, path)) {
      std::printf("captured %s %dx%d+%d+%d\n", path.c_str(), last->w, last->h, last->x, last->y);
    } else {
      std::printf("error no window\n");
    }
    if (img) XDestroyImage(img);
  }
  stop_child();
  XCloseDisplay(dpy);
  return 0;
}
