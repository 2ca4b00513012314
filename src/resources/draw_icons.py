#!/usr/bin/env python3
"""Draws the program's icons, animation, sounds and small platform files
into a resource folder, and writes the resource collection file (res.qrc)
that lists them with the style sheets and translation catalogues.

  draw_icons.py --out DIR --styles STYLE_DIR

Pictures are drawn here as SVG. Entries stored as PNG or ICO are drawn as
SVG into DIR/.raster/ and listed in DIR/.raster/jobs.txt for the raster
tool (resource_painter), which renders them at their pixel size. The look
is one family: light grey strokes on a dark window, red for "off" and
"stop", blue for "on" and links.
"""

import argparse
import math
import os
import struct
import wave

GREY = "#D8D8D8"
DIM = "#8A8A8A"
DARK = "#3A3A3A"
RED = "#F44336"
BLUE = "#2F88F0"
GREEN = "#35B85A"
WHITE = "#FFFFFF"


def svg(w, h, body, view=None):
    view = view or f"0 0 {w} {h}"
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" '
            f'viewBox="{view}">{body}</svg>\n')


def stroke(color=GREY, width=1.5):
    return (f'fill="none" stroke="{color}" stroke-width="{width}" '
            'stroke-linecap="round" stroke-linejoin="round"')


# --- glyphs on a 24-unit grid, placed into any box with a transform -------

def g_mic(c=GREY):
    return (f'<rect x="9" y="3" width="6" height="11" rx="3" {stroke(c, 1.8)}/>'
            f'<path d="M6 11a6 6 0 0 0 12 0M12 17v4M9 21h6" {stroke(c, 1.8)}/>')


def g_slash(c=RED):
    return f'<path d="M4 4L20 20" {stroke(c, 2)}/>'


def g_camera(c=GREY):
    return (f'<rect x="3" y="7" width="12" height="10" rx="2" {stroke(c, 1.8)}/>'
            f'<path d="M15 11l6-3v8l-6-3z" {stroke(c, 1.8)}/>')


def g_screen(c=GREY):
    return (f'<rect x="3" y="4" width="18" height="12" rx="1.5" {stroke(c, 1.8)}/>'
            f'<path d="M9 20h6M12 16v4M12 13V7M9.5 9.5L12 7l2.5 2.5" {stroke(c, 1.8)}/>')


def g_doc(c=GREY):
    return (f'<path d="M6 3h8l4 4v14H6z" {stroke(c, 1.8)}/>'
            f'<path d="M14 3v4h4M9 12h6M9 16h6" {stroke(c, 1.5)}/>')


def g_person(c=GREY, dx=0):
    return (f'<g transform="translate({dx} 0)"><circle cx="10" cy="8" r="4" {stroke(c, 1.8)}/>'
            f'<path d="M3 20c0-4 3-6 7-6s7 2 7 6" {stroke(c, 1.8)}/></g>')


def g_invite(c=GREY):
    return g_person(c, -1) + f'<path d="M19 6v6M16 9h6" {stroke(c, 1.8)}/>'


def g_members(c=GREY):
    return (g_person(c, -2) +
            f'<path d="M15 4.5a4 4 0 0 1 0 7M18 14c2 .8 3.5 2.6 3.5 6" {stroke(c, 1.8)}/>')


def g_dots(c=GREY):
    return "".join(f'<circle cx="{x}" cy="12" r="1.8" fill="{c}"/>' for x in (6, 12, 18))


def g_exit(c=RED):
    return (f'<path d="M10 4H5v16h5" {stroke(c, 1.8)}/>'
            f'<path d="M9 12h11M16 8l4 4-4 4" {stroke(c, 1.8)}/>')


def g_check(c=WHITE, w=2):
    return f'<path d="M5 12.5l4.5 4.5L19 7.5" {stroke(c, w)}/>'


def g_x(c=GREY, w=1.6):
    return f'<path d="M7 7l10 10M17 7L7 17" {stroke(c, w)}/>'


def g_pin(c=GREY, filled=False):
    fill = c if filled else "none"
    return (f'<path d="M9 4h6l-1 6 3 3H7l3-3z" fill="{fill}" stroke="{c}" stroke-width="1.6" '
            f'stroke-linejoin="round"/><path d="M12 13v7" {stroke(c, 1.6)}/>')


def g_info(c=BLUE):
    return (f'<circle cx="12" cy="12" r="10" fill="{c}"/>'
            f'<rect x="11" y="10" width="2" height="8" rx="1" fill="{WHITE}"/>'
            f'<circle cx="12" cy="7" r="1.3" fill="{WHITE}"/>')


def g_alert(c=RED):
    return (f'<circle cx="12" cy="12" r="10" fill="{c}"/>'
            f'<rect x="11" y="6" width="2" height="8" rx="1" fill="{WHITE}"/>'
            f'<circle cx="12" cy="17" r="1.3" fill="{WHITE}"/>')


def g_done(c=GREEN):
    return f'<circle cx="12" cy="12" r="10" fill="{c}"/>' + g_check(WHITE, 2.2)


def g_loading(c=GREY):
    return (f'<circle cx="12" cy="12" r="8" {stroke(DARK, 2.5)}/>'
            f'<path d="M12 4a8 8 0 0 1 8 8" {stroke(c, 2.5)}/>')


def g_arrow_left(c=GREY):
    return f'<path d="M15 5l-7 7 7 7" {stroke(c, 2)}/>'


def g_arrow_right(c=GREY):
    return f'<path d="M9 5l7 7-7 7" {stroke(c, 2)}/>'


def g_magnifier(c=GREY, plus=True):
    bar = "M8 10.5h5" + ("M10.5 8v5" if plus else "")
    return (f'<circle cx="10.5" cy="10.5" r="6" {stroke(c, 1.8)}/>'
            f'<path d="M15 15l5 5{bar}" {stroke(c, 1.8)}/>')


def g_list(c=GREY):
    return f'<path d="M5 6h14M5 12h14M5 18h14" {stroke(c, 1.8)}/>'


def g_pen(c=GREY):
    return f'<path d="M5 19l1-4 10-10 3 3-10 10zM14 7l3 3" {stroke(c, 1.8)}/>'


def g_link(c=GREY):
    return (f'<path d="M10 14a4 4 0 0 0 6 0l3-3a4 4 0 0 0-6-6l-1 1" {stroke(c, 1.8)}/>'
            f'<path d="M14 10a4 4 0 0 0-6 0l-3 3a4 4 0 0 0 6 6l1-1" {stroke(c, 1.8)}/>')


def g_bubble(c=GREY):
    return f'<path d="M4 5h16v11H10l-4 4v-4H4z" {stroke(c, 1.8)}/>'


def g_clip(c=GREY):
    return (f'<path d="M16 7l-7 7a2 2 0 0 0 3 3l7-7a4 4 0 0 0-6-6l-7 7a6 6 0 0 0 8 8l6-6" '
            f'{stroke(c, 1.6)}/>')


def g_sparkle(c=GREY, big=False):
    r = 9 if big else 6
    return (f'<path d="M12 {12-r}l{r*0.25} {r*0.75} {r*0.75} {r*0.25}-{r*0.75} {r*0.25}'
            f'-{r*0.25} {r*0.75}-{r*0.25}-{r*0.75}-{r*0.75}-{r*0.25} {r*0.75}-{r*0.25}z" '
            f'fill="{c}"/>')


def g_transfer(c=GREY):
    return (f'<path d="M4 8h15M15 4l4 4-4 4" {stroke(c, 1.8)}/>'
            f'<path d="M20 16H5M9 12l-4 4 4 4" {stroke(c, 1.8)}/>')


def g_gear(c=GREY):
    spokes = "".join(
        f'M{12+6*math.cos(a):.2f} {12+6*math.sin(a):.2f}L{12+9*math.cos(a):.2f} '
        f'{12+9*math.sin(a):.2f}' for a in [i * math.pi / 4 for i in range(8)])
    return f'<circle cx="12" cy="12" r="5" {stroke(c, 1.8)}/><path d="{spokes}" {stroke(c, 2)}/>'


def g_mirror(c=GREY):
    return (f'<path d="M12 3v18" {stroke(DIM, 1.2)}/>'
            f'<path d="M10 7L4 17h6zM14 7l6 10h-6z" {stroke(c, 1.6)}/>')


def g_expand(c=GREY):
    return f'<path d="M4 9V4h5M20 9V4h-5M4 15v5h5M20 15v5h-5" {stroke(c, 1.8)}/>'


def g_shrink(c=GREY):
    return f'<path d="M9 4v5H4M15 4v5h5M9 20v-5H4M15 20v-5h5" {stroke(c, 1.8)}/>'


def g_speaker(c=GREY, waves=1):
    body = f'<path d="M4 9h4l5-4v14l-5-4H4z" {stroke(c, 1.6)}/>'
    arcs = ["M16 9a4 4 0 0 1 0 6", "M18 6.5a7.5 7.5 0 0 1 0 11", "M20 4a11 11 0 0 1 0 16"]
    return body + "".join(f'<path d="{a}" {stroke(c, 1.6)}/>' for a in arcs[:waves])


def g_phone(c=WHITE):
    return (f'<path d="M6 4l3 0 1.5 4-2 1.5a10 10 0 0 0 6 6l1.5-2 4 1.5v3a2 2 0 0 1-2 2'
            f'A16 16 0 0 1 4 6a2 2 0 0 1 2-2z" fill="{c}"/>')


def g_hand(c="#F2B33D"):
    return (f'<path d="M7 12V5a1.3 1.3 0 0 1 2.6 0v6V3.5a1.3 1.3 0 0 1 2.6 0V11V4.5a1.3 1.3 0 0 1'
            f' 2.6 0V11V7a1.3 1.3 0 0 1 2.6 0v7a7 7 0 0 1-7 7h-.5a5 5 0 0 1-4-2l-3-4a1.3 1.3 0 0 1'
            f' 2-1.6z" fill="{c}"/>')


def g_folded_page(fill, band=None):
    out = (f'<path d="M5 2h10l5 5v15a1 1 0 0 1-1 1H5a1 1 0 0 1-1-1V3a1 1 0 0 1 1-1z" '
           f'fill="{fill}"/><path d="M15 2v4a1 1 0 0 0 1 1h4z" fill="#FFFFFF" '
           'fill-opacity="0.45"/>')
    return out


def place(glyph, w, h, size=None):
    """Places a 24-unit glyph centred in a w x h box at |size| units."""
    size = size or min(w, h)
    s = size / 24.0
    return (f'<g transform="translate({(w - size) / 2:.3f} {(h - size) / 2:.3f}) '
            f'scale({s:.4f})">{glyph}</g>')


def icon(w, h, glyph, size=None, bg=""):
    return svg(w, h, bg + place(glyph, w, h, size))


# --- file-type pages ----------------------------------------------------

FILE_MARKS = {
    "word": ("#2B7CD3", f'<path d="M8 11l1.5 6 2.5-5 2.5 5 1.5-6" {stroke(WHITE, 1.5)}/>'),
    "excel": ("#21A366", f'<path d="M8 11h8v7H8zM8 14.5h8M12 11v7" {stroke(WHITE, 1.3)}/>'),
    "ppt": ("#E0643A", f'<path d="M8 18v-4M11 18v-7M14 18v-5" {stroke(WHITE, 1.8)}/>'),
    "pdf": ("#D93838", f'<path d="M8 17c2-1 4-5 4-7s-1-2-1 0 2 5 5 6-4-1-8 1z" {stroke(WHITE, 1.2)}/>'),
    "txt": ("#8C96A3", f'<path d="M8 11h8M8 14h8M8 17h5" {stroke(WHITE, 1.4)}/>'),
    "image": ("#2CB5A6", f'<path d="M7 18l3.5-4 2.5 2.5 1.5-1.5 2.5 3z" fill="{WHITE}"/>'
                         f'<circle cx="14.5" cy="11.5" r="1.3" fill="{WHITE}"/>'),
    "music": ("#8E5BD8", f'<path d="M11 17V10l5-1.5v6.5" {stroke(WHITE, 1.5)}/>'
                         f'<circle cx="9.8" cy="17" r="1.5" fill="{WHITE}"/>'
                         f'<circle cx="14.8" cy="15" r="1.5" fill="{WHITE}"/>'),
    "video": ("#6A5BE2", f'<path d="M10 10.5v7l6-3.5z" fill="{WHITE}"/>'),
    "compress": ("#C9962B", f'<path d="M12 3v3M12 7v2M12 10v2" {stroke(WHITE, 1.6)}/>'
                            f'<rect x="10.5" y="13" width="3" height="4" rx="0.8" fill="{WHITE}"/>'),
    "email": ("#3D8FD8", f'<path d="M7.5 11h9v6.5h-9zM7.5 11l4.5 3.5 4.5-3.5" {stroke(WHITE, 1.3)}/>'),
    "flash": ("#D8453B", f'<path d="M13 9l-4 5.5h3l-1 4.5 4-5.5h-3z" fill="{WHITE}"/>'),
    "keynote": ("#3B8EE8", f'<path d="M8 16h8M12 16v3M9 11h6l-1 5h-4z" {stroke(WHITE, 1.3)}/>'),
    "numbers": ("#2EB34B", f'<path d="M8.5 18v-3M11 18v-6M13.5 18v-4M16 18v-7" {stroke(WHITE, 1.5)}/>'),
    "pages": ("#F09A36", f'<path d="M9 18l1-3 5-5 2 2-5 5z" {stroke(WHITE, 1.3)}/>'),
    "photoshop": ("#2F6FB8", f'<circle cx="12" cy="14" r="3.5" {stroke(WHITE, 1.4)}/>'
                             f'<circle cx="12" cy="14" r="1" fill="{WHITE}"/>'),
    "web": ("#2A9BD8", f'<circle cx="12" cy="14" r="4" {stroke(WHITE, 1.2)}/>'
                       f'<path d="M8 14h8M12 10c-2 2.5-2 5.5 0 8M12 10c2 2.5 2 5.5 0 8" {stroke(WHITE, 1)}/>'),
    "code": ("#56616E", f'<path d="M10 11l-3 3 3 3M14 11l3 3-3 3" {stroke(WHITE, 1.5)}/>'),
    "default": ("#8C96A3", ""),
}


def file_icon(kind, px):
    color, mark = FILE_MARKS[kind]
    return icon(px, px, g_folded_page(color) + mark, size=px)


def folder_icon(px):
    body = (f'<path d="M3 6a1 1 0 0 1 1-1h5l2 2h9a1 1 0 0 1 1 1v11a1 1 0 0 1-1 1H4a1 1 0 0 1-1-1z" '
            f'fill="#E8B33C"/><path d="M3 9h18v10a1 1 0 0 1-1 1H4a1 1 0 0 1-1-1z" fill="#F4C654"/>')
    return icon(px, px, body, size=px)


def plenno_icon(px):
    body = (f'<rect x="3" y="3" width="18" height="18" rx="4" fill="#4263EB"/>'
            f'<path d="M9 17V7h4a3 3 0 0 1 0 6H9" {stroke(WHITE, 2)}/>')
    return icon(px, px, body, size=px)


def multi_file_icon(px):
    body = (f'<rect x="7" y="3" width="13" height="15" rx="1.5" fill="#6F7B88"/>'
            f'<rect x="4" y="6" width="13" height="15" rx="1.5" fill="#9AA5B1" stroke="#2B2B2B" '
            f'stroke-width="1"/><path d="M7 11h7M7 14h7M7 17h4" {stroke(WHITE, 1.2)}/>')
    return icon(px, px, body, size=px)


def logo(badge=False):
    body = (f'<rect x="1" y="1" width="22" height="22" rx="5" fill="{BLUE}"/>' +
            g_camera(WHITE).replace('stroke-width="1.8"', 'stroke-width="2"'))
    if badge:
        body += f'<circle cx="19" cy="5" r="4" fill="{RED}" stroke="{WHITE}" stroke-width="1"/>'
    return svg(256, 256, place(body, 256, 256))


# --- the collection -------------------------------------------------------

def checkbox(on, state):
    border = {"normal": "#9A9A9A", "hover": "#D0D0D0", "pressed": "#7A7A7A",
              "disabled": "#555555"}[state]
    if not on:
        fill = "#2A2A2A" if state == "pressed" else "none"
        return svg(16, 16, f'<rect x="1.5" y="1.5" width="13" height="13" rx="2" fill="{fill}" '
                           f'stroke="{border}" stroke-width="1"/>')
    fill = {"normal": BLUE, "hover": "#4C9BF3", "pressed": "#1C6FD0", "disabled": "#34506F"}[state]
    return svg(16, 16, f'<rect x="1" y="1" width="14" height="14" rx="2" fill="{fill}"/>' +
               place(g_check(WHITE, 2.4), 16, 16, 14))


def mic_level(w, h, level):
    """A mic whose body fills green with the level (0..3); -1 is off."""
    if level < 0:
        return icon(w, h, g_mic(RED) + g_slash(RED), size=min(w, h))
    clip = 14 - level * 11 / 3.0
    fill = (f'<clipPath id="l"><rect x="9" y="{clip:.2f}" width="6" height="12"/></clipPath>'
            f'<rect x="9" y="3" width="6" height="11" rx="3" fill="{GREEN}" clip-path="url(#l)"/>')
    return icon(w, h, fill + g_mic(GREY if level == 0 else WHITE), size=min(w, h))


def voice_level(level):
    """8 x 12: three rising bars, |level| of them lit."""
    bars = ""
    for i in range(3):
        x = 0.5 + i * 2.75
        top = 8 - i * 3
        color = GREEN if i < level else "#6A6A6A"
        bars += f'<rect x="{x:.2f}" y="{top}" width="2" height="{12 - top}" rx="1" fill="{color}"/>'
    return svg(8, 12, bars)


def circle_button(fill):
    return svg(34, 34, f'<circle cx="17" cy="17" r="16" fill="{fill}"/>')


def build_entries():
    """Returns (path, kind, payload): kind 'svg' (text), 'png'/'ico'
    (svg source and sizes), 'text' (bytes)."""
    e = []

    def add_svg(path, text):
        e.append((path, "svg", text))

    def add_png(path, w, h, text):
        e.append((path, "png", (text, w, h)))

    tb = {"btn_icon_audio": g_mic(), "btn_icon_audio_off": g_mic(RED) + g_slash(),
          "btn_icon_camera": g_camera(), "btn_icon_camera_off": g_camera(RED) + g_slash(),
          "btn_icon_share_screen": g_screen(), "btn_icon_share_docs": g_doc(),
          "btn_icon_invite": g_invite(), "btn_icon_member": g_members(),
          "btn_icon_more": g_dots(), "btn_icon_exit": g_exit()}
    for name, glyph in tb.items():
        add_svg(f"icons/toolbar/{name}.svg", icon(34, 34, glyph, 22))
    tri = '<path d="M4 7h8l-4 5z" fill="{}"/>'
    add_svg("icons/toolbar/btn_icon_triangle.svg", svg(16, 19, tri.format(DIM)))
    add_svg("icons/toolbar/btn_icon_triangle_pressed.svg", svg(16, 19, tri.format(WHITE)))
    add_svg("icons/toolbar/btn_icon_stop_share_docs.svg",
            svg(16, 15, f'<rect x="3" y="2.5" width="10" height="10" rx="2" fill="{RED}"/>'))

    title = {"icon_close_normal": g_x(), "icon_max_normal":
             f'<rect x="7" y="7" width="10" height="10" rx="1" {stroke(GREY, 1.4)}/>',
             "icon_mini_normal": f'<path d="M7 12h10" {stroke(GREY, 1.4)}/>',
             "icon_return_normal": f'<path d="M9 7h8v8M7 9h8v8H7z" {stroke(GREY, 1.4)}/>',
             "voip_top_btn_stickies_normal": g_pin(),
             "voip_top_btn_stickies_pressed": g_pin(BLUE, True),
             "voip_top_btn_zoomout_normal":
                 f'<rect x="5" y="6" width="14" height="12" rx="1.5" {stroke(GREY, 1.4)}/>'
                 f'<rect x="11" y="12" width="6" height="4" fill="{GREY}"/>',
             "voip_top_btn_zoomin_normal":
                 f'<rect x="5" y="6" width="14" height="12" rx="1.5" {stroke(GREY, 1.4)}/>'
                 + place(g_expand(), 24, 24, 12)}
    for name, glyph in title.items():
        add_svg(f"icons/common/{name}.svg", icon(32, 24, glyph, 24))
    for on in (False, True):
        for state in ("normal", "hover", "pressed", "disabled"):
            add_svg(f"icons/common/icon_checkbox_{'on' if on else 'off'}_{state}.svg",
                    checkbox(on, state))
    add_svg("icons/common/checkbox_unchecked_black.svg",
            svg(16, 16, '<rect x="1.5" y="1.5" width="13" height="13" rx="2" fill="#FFFFFF" '
                        'stroke="#333333" stroke-width="1"/>'))
    add_svg("icons/common/check.svg", icon(16, 16, g_check(BLUE, 2.2)))
    add_svg("icons/common/tips_info.svg", icon(24, 24, g_info()))
    add_svg("icons/common/doc.svg", icon(26, 26, g_folded_page("#2B7CD3") +
                                         f'<path d="M8 12h8M8 15h8M8 18h5" {stroke(WHITE, 1.4)}/>'))
    add_svg("icons/common/return.svg", icon(20, 20, g_arrow_left()))
    add_png("icons/common/video_push.png", 20, 20,
            icon(20, 20, f'<circle cx="12" cy="12" r="11" fill="{BLUE}"/>' +
                 place(g_camera(WHITE), 24, 24, 16)))
    add_png("icons/common/voice_push.png", 20, 20,
            icon(20, 20, f'<circle cx="12" cy="12" r="11" fill="{GREEN}"/>' +
                 place(g_phone(), 24, 24, 14)))
    for name, color in (("slider_groove_blue", BLUE), ("slider_groove_white", "#E0E0E0")):
        add_svg(f"icons/common/{name}.svg",
                svg(130, 4, f'<rect width="130" height="4" rx="2" fill="{color}"/>'))
    add_svg("icons/common/slider_handle.svg",
            svg(10, 10, f'<circle cx="5" cy="5" r="4.5" fill="{WHITE}"/>'))

    e.append(("icons/control/conference_waiting.gif", "gif", None))
    add_svg("icons/control/camera.svg", icon(16, 16, g_camera()))
    add_svg("icons/control/green_mic.svg", icon(16, 16, g_mic(GREEN)))
    add_svg("icons/control/member_close.svg", icon(16, 16, g_arrow_right()))
    add_svg("icons/control/member_show.svg", icon(16, 16, g_arrow_left()))
    add_svg("icons/control/small_more.svg", icon(20, 20, g_dots()))

    add_svg("icons/toast_widget/info.svg", icon(16, 16, g_info()))
    add_svg("icons/toast_widget/complete.svg", icon(16, 16, g_done()))
    add_svg("icons/toast_widget/error_info.svg", icon(16, 16, g_alert()))
    add_svg("icons/toast_widget/loading.svg", icon(16, 16, g_loading()))

    for name, level in (("icon_off", -1), ("icon_none", 0), ("icon_low", 1),
                        ("icon_medium", 2), ("icon_high", 3)):
        add_svg(f"icons/mic/video/{name}.svg", mic_level(21, 21, level))
        if level >= 0:
            add_svg(f"icons/mic/voice/{name}.svg", voice_level(level))

    for kind in ("word", "excel", "ppt", "pdf", "txt", "image", "music", "video", "compress",
                 "email", "flash", "keynote", "numbers", "pages", "photoshop", "web",
                 "default"):
        add_png(f"icons/file_custom_icon/icon_{kind}.png", 40, 40, file_icon(kind, 40))
    add_png("icons/file_custom_icon/icon_code.png", 44, 44, file_icon("code", 44))
    add_png("icons/file_custom_icon/icon_file_folder.png", 40, 40, folder_icon(40))
    add_png("icons/file_custom_icon/icon_plenno.png", 30, 30, plenno_icon(30))
    add_png("icons/file_custom_icon/icon_multi_file.png", 30, 30, multi_file_icon(30))

    for name, glyph in (("list", g_list), ("mark", g_pen)):
        add_svg(f"icons/share_doc/icon_{name}_normal.svg", icon(22, 21, glyph(GREY), 20))
        add_svg(f"icons/share_doc/icon_{name}_press.svg", icon(22, 21, glyph(BLUE), 20))
    for name, plus in (("zoom_in", True), ("zoom_out", False)):
        for state, color in (("normal", GREY), ("press", BLUE), ("disable", "#5A5A5A")):
            add_svg(f"icons/share_doc/icon_{name}_{state}.svg",
                    icon(22, 21, g_magnifier(color, plus), 20))
    add_png("icons/share_doc/icon_black.png", 120, 170,
            svg(120, 170, '<rect width="120" height="170" fill="#000000"/>'))

    add_svg("icons/invite/invite_add.svg", icon(16, 16, g_invite()))
    add_svg("icons/invite/invite_add_align_left.svg",
            svg(16, 16, f'<g transform="scale(0.6667)">{g_invite()}</g>'))
    add_svg("icons/invite/invite_copylink.svg", icon(16, 16, g_link()))
    add_svg("icons/invite/invite_device.svg", icon(16, 16, g_screen()))
    add_svg("icons/invite/invite_sendtochat.svg", icon(16, 16, g_bubble()))

    add_svg("icons/message_box/hand.svg", icon(12, 16, g_hand(), 14))
    add_svg("icons/message_box/inverted_triangle.svg",
            svg(15, 5, '<path d="M0 0h15L7.5 5z" fill="#454545"/>'))
    add_svg("icons/message_box/right_arrow.svg", icon(10, 10, g_arrow_right(DIM)))

    add_png("icons/mask_widget/transfer_mask.png", 48, 8, svg(
        48, 8, '<defs><linearGradient id="g" x1="0" x2="1"><stop offset="0" stop-color="#2F88F0" '
               'stop-opacity="0"/><stop offset="0.5" stop-color="#2F88F0"/><stop offset="1" '
               'stop-color="#2F88F0" stop-opacity="0"/></linearGradient></defs>'
               '<rect width="48" height="8" rx="4" fill="url(#g)"/>'))
    add_png("icons/mask_widget/mask.png", 498, 498, svg(
        498, 498, '<defs><radialGradient id="v"><stop offset="0.6" stop-color="#000" '
                  'stop-opacity="0"/><stop offset="1" stop-color="#000" stop-opacity="0.6"/>'
                  '</radialGradient></defs><rect width="498" height="498" fill="url(#v)"/>'))
    add_png("icons/share_screen/info.png", 60, 60, icon(60, 60, g_info()))

    menu = {"more_menu_attach": g_clip(), "more_menu_beauty": g_sparkle(GREY, True),
            "more_menu_camera": g_camera(), "more_menu_edit": g_pen(),
            "more_menu_micro": g_mic(), "more_menu_transfer": g_transfer(),
            "more_video_settings": g_gear(), "more_menu_pdf": g_doc(),
            "more_menu_summary": g_list()}
    for name, glyph in menu.items():
        add_svg(f"icons/{name}.svg", icon(16, 16, glyph))
    add_svg("icons/more_menu_mirror.svg", svg(24, 24, g_mirror()))
    add_svg("icons/menu_right_arrow.svg", icon(10, 10, g_arrow_right()))
    add_svg("icons/btn_icon_beauty1.svg", icon(20, 20, g_sparkle(GREY, False)))
    add_svg("icons/btn_icon_beauty2.svg", icon(20, 20, g_sparkle(GREY, True)))
    add_svg("icons/btn_maximize_share_screen.svg", icon(13, 15, g_expand(), 13))
    add_png("icons/mask.png", 40, 20, svg(
        40, 20, '<defs><linearGradient id="m" x1="0" y1="0" x2="0" y2="1"><stop offset="0" '
                'stop-color="#000" stop-opacity="0"/><stop offset="1" stop-color="#000" '
                'stop-opacity="0.7"/></linearGradient></defs>'
                '<rect width="40" height="20" fill="url(#m)"/>'))
    add_png("icons/avatar_test.png", 150, 150, svg(
        150, 150, '<rect width="150" height="150" fill="#5B6675"/>'
                  '<circle cx="75" cy="58" r="26" fill="#C9D1DB"/>'
                  '<path d="M25 150c0-32 22-50 50-50s50 18 50 50z" fill="#C9D1DB"/>'))
    add_svg("icons/sys_btn_close_normal.svg", icon(22, 22, g_x(GREY, 1.8), 20))
    sys22 = {"sys_btn_max_normal": title["icon_max_normal"],
             "sys_btn_min_normal": title["icon_mini_normal"],
             "sys_btn_pin_normal": g_pin(), "sys_btn_recover_normal": title["icon_return_normal"],
             "sys_btn_stick_checked": g_pin(BLUE, True), "sys_narrow_normal": g_shrink(),
             "btn_stop_share_screen":
                 f'<rect x="5" y="5" width="14" height="14" rx="3" fill="{RED}"/>'}
    for name, glyph in sys22.items():
        add_svg(f"icons/{name}.svg", icon(22, 22, glyph, 22))
    for name, fill in (("btn_normal", "#2E2E2E"), ("btn_hover", "#4C4C4C"),
                       ("btn_click", "#5E5E5E")):
        add_svg(f"icons/{name}.svg", circle_button(fill))
    small = {"btn_icon_arrow": g_arrow_right(), "btn_icon_list": g_list(),
             "btn_icon_zoom_in": g_magnifier(GREY, True),
             "btn_icon_zoom_out": g_magnifier(GREY, False), "icon_audio": g_speaker(GREY, 2),
             "icon_more": g_dots()}
    for name, glyph in small.items():
        add_svg(f"icons/{name}.svg", icon(20, 20, glyph))
    for name, waves in (("low", 1), ("medium", 2), ("high", 3)):
        add_svg(f"icons/btn_icon_audio_{name}.svg", icon(11, 17, g_speaker(GREY, waves), 11))

    ring = '<circle cx="20" cy="20" r="17" fill="{}" stroke="{}" stroke-width="2"/>'
    choose = {"normal": ring.format("none", GREY),
              "hover": ring.format(BLUE, WHITE) + place(g_check(WHITE), 40, 40, 22)}
    for state, body in choose.items():
        text = svg(40, 40, body)
        add_png(f"icons/camera/capture_choose_{state}.png", 40, 40, text)
        add_png(f"icons/camera/capture_choose_{state}@2x.png", 80, 80, text)
    add_png("icons/camera/no_camera.png", 120, 120, icon(
        120, 120, g_camera(DIM) + g_slash(DIM), 72))

    for name, badge in (("lumora", False), ("lumora_msg", True)):
        e.append((f"icons/{name}.ico", "ico", logo(badge)))

    e.append(("qt/etc/qt.conf", "text", b"[Platforms]\nWindowsArguments = dpiawareness=1\n"))
    rc = ('#include "resource.h"\r\n\r\nIDI_ICON1 ICON "icons\\\\lumora.ico"\r\n\r\n'
          'VS_VERSION_INFO VERSIONINFO\r\n FILEVERSION 1,0,0,0\r\n PRODUCTVERSION 1,0,0,0\r\n'
          'BEGIN\r\n  BLOCK "StringFileInfo"\r\n  BEGIN\r\n    BLOCK "080404b0"\r\n    BEGIN\r\n'
          '      VALUE "ProductName", "Lumora meeting"\r\n'
          '      VALUE "ProductVersion", "1.0.0.0"\r\n    END\r\n  END\r\nEND\r\n')
    e.append(("main.rc", "text", b"\xff\xfe" + rc.encode("utf-16-le")))
    e.append(("resource.h", "text", b"#define IDI_ICON1 101\n"))
    e.append(("change_version.py", "text", CHANGE_VERSION.encode()))
    for name, params in SOUNDS.items():
        e.append((f"sound/{name}", "wav", params))
    return e


CHANGE_VERSION = '''#!/usr/bin/env python3
"""Sets the four version numbers of main.rc: change_version.py 1.2.3.4"""
import re
import sys

numbers = sys.argv[1].split(".")
with open("main.rc", encoding="utf-16") as f:
    text = f.read()
text = re.sub(r"(FILEVERSION|PRODUCTVERSION) [0-9,]+", r"\\1 " + ",".join(numbers), text)
text = re.sub(r'"ProductVersion", "[0-9.]+"', '"ProductVersion", "%s"' % ".".join(numbers), text)
with open("main.rc", "w", encoding="utf-16") as f:
    f.write(text)
'''

# name: (channels, rate, seconds, [(start, end, frequency Hz, volume)])
SOUNDS = {
    "closecall.wav": (2, 8000, 1.0, [(0.0, 0.35, 660, 0.5), (0.4, 0.9, 440, 0.5)]),
    "memberchange_enter.wav": (2, 44100, 1.1, [(0.0, 0.3, 523, 0.4), (0.3, 0.6, 659, 0.4),
                                               (0.6, 1.05, 784, 0.4)]),
    "msgRemSound.wav": (1, 8000, 0.3, [(0.0, 0.25, 880, 0.4)]),
    "other_is_in_system_call.wav": (1, 8000, 0.8, [(0.0, 0.3, 480, 0.4), (0.45, 0.75, 480, 0.4)]),
    "video_call.wav": (1, 8000, 1.0, [(0.0, 0.4, 587, 0.4), (0.5, 0.9, 784, 0.4)]),
}


def write_wav(path, channels, rate, seconds, tones):
    frames = bytearray()
    total = int(rate * seconds)
    for i in range(total):
        t = i / rate
        v = 0.0
        for start, end, freq, vol in tones:
            if start <= t < end:
                # Short fades keep the tone edges from clicking.
                fade = min(1.0, (t - start) / 0.01, (end - t) / 0.03)
                v += vol * fade * math.sin(2 * math.pi * freq * t)
        sample = struct.pack("<h", int(max(-1.0, min(1.0, v)) * 32767))
        frames += sample * channels
    with wave.open(path, "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(bytes(frames))


def write_spinner_gif(path, size=40, frames=60, delay_cs=3):
    """An animated GIF of twelve dots whose brightness runs round."""
    greys = [0x30 + i * 0x0B for i in range(16)]
    palette = b"\x00\x00\x00" + b"".join(bytes([g, g, g]) for g in greys[:15])
    palette += b"\x00\x00\x00" * (128 - 16)
    out = bytearray(b"GIF89a" + struct.pack("<HH", size, size) + bytes([0xF6, 0, 0]) + palette)
    out += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"
    dots = 12
    c = (size - 1) / 2.0
    for f in range(frames):
        head = f / frames * dots
        pixels = bytearray(size * size)
        for d in range(dots):
            a = 2 * math.pi * d / dots - math.pi / 2
            cx, cy = c + 13 * math.cos(a), c + 13 * math.sin(a)
            age = (head - d) % dots
            level = max(1, 15 - int(age * 1.2))
            for y in range(int(cy) - 4, int(cy) + 5):
                for x in range(int(cx) - 4, int(cx) + 5):
                    if 0 <= x < size and 0 <= y < size and (x - cx) ** 2 + (y - cy) ** 2 <= 9:
                        pixels[y * size + x] = max(pixels[y * size + x], level)
        out += b"\x21\xF9\x04\x09" + struct.pack("<H", delay_cs) + b"\x00\x00"
        out += b"\x2C" + struct.pack("<HHHH", 0, 0, size, size) + b"\x00"
        out += b"\x07" + lzw_literal_codes(bytes(pixels), 7)
    out += b"\x3B"
    with open(path, "wb") as fp:
        fp.write(out)


def lzw_literal_codes(data, min_size):
    """GIF image data made of literal codes only, with a clear code often
    enough that the decoder's table never widens the codes."""
    clear = 1 << min_size
    width = min_size + 1
    codes = []
    for i, byte in enumerate(data):
        if i % (clear - 8) == 0:
            codes.append(clear)
        codes.append(byte)
    codes.append(clear + 1)
    bits = 0
    nbits = 0
    packed = bytearray()
    for code in codes:
        bits |= code << nbits
        nbits += width
        while nbits >= 8:
            packed.append(bits & 0xFF)
            bits >>= 8
            nbits -= 8
    if nbits:
        packed.append(bits & 0xFF)
    blocks = bytearray()
    for i in range(0, len(packed), 255):
        chunk = packed[i:i + 255]
        blocks += bytes([len(chunk)]) + chunk
    return bytes(blocks) + b"\x00"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", required=True)
    parser.add_argument("--styles", required=True)
    parser.add_argument("--translations", nargs="*", default=[])
    args = parser.parse_args()

    raster_dir = os.path.join(args.out, ".raster")
    os.makedirs(raster_dir, exist_ok=True)
    jobs = []
    files = []
    for path, kind, payload in build_entries():
        target = os.path.join(args.out, path)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        files.append(path)
        if kind == "svg":
            with open(target, "w", encoding="utf-8") as f:
                f.write(payload)
        elif kind in ("png", "ico"):
            text = payload[0] if kind == "png" else payload
            source = os.path.join(raster_dir, path.replace("/", "_") + ".svg")
            with open(source, "w", encoding="utf-8") as f:
                f.write(text)
            sizes = f"{payload[1]}x{payload[2]}" if kind == "png" else "16,32,48,256"
            jobs.append(f"{kind} {sizes} {source} {target}")
        elif kind == "text":
            with open(target, "wb") as f:
                f.write(payload)
        elif kind == "wav":
            write_wav(target, *payload)
        elif kind == "gif":
            write_spinner_gif(target)
    with open(os.path.join(raster_dir, "jobs.txt"), "w") as f:
        f.write("\n".join(jobs) + "\n")

    styles = sorted(n for n in os.listdir(args.styles) if n.endswith(".qss"))
    entries = [(p, os.path.join(args.out, p)) for p in files]
    entries += [("styles/" + n, os.path.join(args.styles, n)) for n in styles]
    entries += [(p, os.path.join(args.out, p)) for p in args.translations]
    with open(os.path.join(args.out, "res.qrc"), "w", encoding="utf-8") as f:
        f.write("<!DOCTYPE RCC><RCC version=\"1.0\">\n<qresource prefix=\"/\">\n")
        for alias, source in sorted(entries):
            f.write(f'  <file alias="{alias}">{source}</file>\n')
        f.write("</qresource>\n</RCC>\n")


if __name__ == "__main__":
    main()
