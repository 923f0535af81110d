// A reference point for the benchmark, not part of the product: splits a CBR
// source the naive way, with one read and one write of one hundredth of a
// second per step, so that the table shows what such small transfers cost
// against a bulk copy.
//
//   hundredth_copy SOURCE OUT_DIR TRACKS HUNDREDTH_BYTES FIRST_BYTE AUDIO_END
//
// Writes TRACKS files OUT_DIR/NNN.mp3 that together hold [FIRST_BYTE,
// AUDIO_END), each followed by the source's last 128 bytes (its ID3v1 tag).
// Cuts are not moved to frame headers: the search costs next to nothing
// beside the copy.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

static bool WriteAll(int fd, const char* p, ssize_t n) {
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w <= 0) return false;
    p += w;
    n -= w;
  }
  return true;
}

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fprintf(stderr,
                 "usage: hundredth_copy SOURCE OUT_DIR TRACKS HUNDREDTH "
                 "FIRST_BYTE AUDIO_END\n");
    return 2;
  }
  const std::string out_dir = argv[2];
  const long tracks = std::atol(argv[3]);
  const long hundredth = std::atol(argv[4]);
  const long long first = std::atoll(argv[5]);
  const long long end = std::atoll(argv[6]);
  if (tracks < 1 || hundredth < 1 || hundredth > 400 || first > end) return 2;

  int src = open(argv[1], O_RDONLY);
  if (src < 0) return 1;
  char tag[128];
  if (pread(src, tag, sizeof tag, end) != sizeof tag) return 1;
  const long long hundredths = (end - first + hundredth - 1) / hundredth;
  const long long per_track = (hundredths + tracks - 1) / tracks;
  if (lseek(src, first, SEEK_SET) != first) return 1;

  char buf[400];
  long long pos = first;
  for (long k = 0; k < tracks && pos < end; ++k) {
    char name[32];
    std::snprintf(name, sizeof name, "/%03ld.mp3", k + 1);
    int out =
        open((out_dir + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0) return 1;
    for (long long h = 0; h < per_track && pos < end; ++h) {
      long long want = end - pos < hundredth ? end - pos : hundredth;
      ssize_t got = read(src, buf, want);
      if (got <= 0 || !WriteAll(out, buf, got)) return 1;
      pos += got;
    }
    if (!WriteAll(out, tag, sizeof tag) || close(out) != 0) return 1;
  }
  close(src);
  return 0;
}
