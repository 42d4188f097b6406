#!/usr/bin/env python3
"""Writes the tiny sprite sheets of this folder and their manifest.json.

Run once from this folder; the outputs are committed. Each clip frame is a flat colour with a
dark square that moves one step per frame, so a frame cut from the wrong cell is easy to tell.
"""
import hashlib
import json
import os
import struct
import zlib


def png(width, height, pixel):
    rows = b"".join(b"\x00" + b"".join(bytes(pixel(x, y)) for x in range(width)) for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")


def sheet(frame_w, frame_h, frames, columns, colours):
    rows = (frames + columns - 1) // columns

    def pixel(x, y):
        index = (y // frame_h) * columns + x // frame_w
        if index >= frames:
            return (0, 0, 0)
        fx, fy = x % frame_w, y % frame_h
        marker = index * 3 % max(1, frame_w - 4)
        if marker <= fx < marker + 4 and frame_h // 2 - 2 <= fy < frame_h // 2 + 2:
            return (20, 20, 20)
        return colours[index % len(colours)]

    return png(frame_w * columns, frame_h * rows, pixel)


items = {
    "hsc.import.fill_holes": ("clip", "clips/hsc-import-fill-holes.png", 16, 12, 6, 3, 8.0, 2),
    "le.edge.curl": ("clip", "clips/le-edge-curl.png", 20, 20, 3, 3, 12.0, 0),
    "afo.crop.confirm": ("still", "stills/afo-crop-confirm.png", 24, 16, 1, 1, None, None),
}
palette = [(59, 130, 246), (20, 184, 166), (245, 158, 11), (244, 63, 94), (139, 92, 246), (34, 197, 94)]
manifest = {"items": {}}
for key, (kind, path, fw, fh, count, columns, fps, poster) in items.items():
    data = sheet(fw, fh, count, columns, palette)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        out.write(data)
    item = {"kind": kind, "path": path, "sha256": hashlib.sha256(data).hexdigest(), "bytes": len(data),
            "frameWidth": fw, "frameHeight": fh}
    if kind == "clip":
        item.update({"frameCount": count, "fps": fps, "posterFrame": poster})
    manifest["items"][key] = item
with open("manifest.json", "w", encoding="utf-8") as out:
    json.dump(manifest, out, indent=2)
    out.write("\n")
