"""Reference of the camera's CPU colour conversions, for the unit tests.

  nv12_reference.py rgba WIDTH HEIGHT    < RGBA bytes   > NV12 bytes
  nv12_reference.py yuv444 WIDTH HEIGHT  < 4-byte YUV   > NV12 bytes

NV12: the Y plane, then one U, V pair for the even pixel of each even row
(the last column and row of odd sizes included). Integer BT.601 limited
range without a rounding term; Python's >> floors like an arithmetic shift.
"""

import sys


def rgba_to_nv12(data, width, height):
    y_plane = bytearray()
    uv_plane = bytearray()
    for row in range(height):
        for x in range(width):
            r, g, b = data[(row * width + x) * 4:(row * width + x) * 4 + 3]
            y_plane.append((((66 * r + 129 * g + 25 * b) >> 8) + 16) & 0xFF)
            if row % 2 == 0 and x % 2 == 0:
                uv_plane.append((((112 * b - 38 * r - 74 * g) >> 8) + 128) & 0xFF)
                uv_plane.append((((112 * r - 94 * g - 18 * b) >> 8) + 128) & 0xFF)
    return bytes(y_plane + uv_plane)


def yuv444_to_nv12(data, width, height):
    y_plane = bytearray()
    uv_plane = bytearray()
    for row in range(height):
        for x in range(width):
            pixel = data[(row * width + x) * 4:(row * width + x) * 4 + 3]
            y_plane.append(pixel[0])
            if row % 2 == 0 and x % 2 == 0:
                uv_plane += pixel[1:3]
    return bytes(y_plane + uv_plane)


def main():
    kind, width, height = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    data = sys.stdin.buffer.read()
    if len(data) != width * height * 4:
        sys.exit("expected %d bytes, got %d" % (width * height * 4, len(data)))
    convert = rgba_to_nv12 if kind == "rgba" else yuv444_to_nv12
    sys.stdout.buffer.write(convert(data, width, height))


if __name__ == "__main__":
    main()
