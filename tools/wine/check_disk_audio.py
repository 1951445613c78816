#!/usr/bin/env python3
"""Holds the file that SDL's disk audio driver wrote for disk-audio.exe to the sound it played.

    check_disk_audio.py FILE BUFFER_FRAMES

FILE holds stereo 32-bit float frames, little-endian, as the device took them (the format the
kit asks for, which the disk driver takes as it is). It must be whole blocks of BUFFER_FRAMES
silent frames (before the device started, and before the first block mixed after Play), then
exactly the sound of tools/wine/disk_audio/main.cpp, frame for frame, then silence only. Prints
one line saying what it found; exits with 0 when the file is so, 1 when not.
"""
import struct
import sys

FRAMES = 12000
PERIOD = 2048


def expected(k):
    value = (k % PERIOD + 1) / PERIOD  # exact in float: a whole number over a power of two
    return (value, -value / 2)


def main():
    path, block = sys.argv[1], int(sys.argv[2])
    with open(path, 'rb') as f:
        data = f.read()
    if len(data) % 8:
        print(f'disk audio: {len(data)} bytes is not a whole number of stereo float frames')
        return 1
    frames = list(struct.iter_unpack('<2f', data))
    start = next((i for i, frame in enumerate(frames) if frame != (0.0, 0.0)), None)
    if start is None:
        print(f'disk audio: {len(frames)} frames, all silent')
        return 1
    if start % block:
        print(f'disk audio: the sound starts at frame {start}, not on a block of {block}')
        return 1
    for k in range(FRAMES):
        seen = frames[start + k] if start + k < len(frames) else None
        if seen != expected(k):
            print(f'disk audio: frame {k} of the sound (file frame {start + k}) is {seen}, '
                  f'expected {expected(k)}')
            return 1
    after = frames[start + FRAMES:]
    loud = next((i for i, frame in enumerate(after) if frame != (0.0, 0.0)), None)
    if loud is not None:
        print(f'disk audio: frame {loud} after the sound is {after[loud]}, expected silence')
        return 1
    print(f'disk audio: {start} silent frames ({start // block} blocks), the {FRAMES} frames of '
          f'the sound exactly, then {len(after)} silent frames')
    return 0


if __name__ == '__main__':
    sys.exit(main())
