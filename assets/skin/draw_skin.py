#!/usr/bin/python3
"""Draws the phone's 32 skin pictures into this folder.

One look throughout: a calm dark-blue body, a light display, light keys and buttons with
dark-blue lettering, pressed faces darker with their content sunk by one pixel. Every size,
format and frame layout is fixed by the windows that cut these pictures (see the table at
the end); run this script again after changing a colour and commit the pictures.

Needs python3-pil (Debian's). Usage: assets/skin/draw_skin.py [output folder]
"""
import io
import os
import sys

from PIL import Image, ImageDraw, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))

# Palette.
BODY = (34, 62, 99)
BODY_DARK = (13, 27, 46)
BODY_HI = (70, 106, 150)
TITLE_TOP = (58, 94, 138)
TITLE_BOTTOM = (27, 51, 84)
LCD = (216, 230, 240)
LCD_EDGE = (150, 172, 194)
KEY_TOP = (246, 249, 252)
KEY_BOTTOM = (204, 218, 234)
KEY_DOWN_TOP = (160, 182, 208)
KEY_DOWN_BOTTOM = (190, 207, 226)
KEY_LINE = (18, 38, 64)
INK = (16, 38, 70)        # digits, glyphs, captions
INK_SOFT = (78, 102, 134)  # the letters under the digits
PANEL = (255, 255, 251)   # the light brush
ACCENT = (240, 138, 36)
GREEN = (34, 150, 72)
RED = (204, 48, 44)
WHITE = (255, 255, 255)

FONT_DIRS = ["/usr/share/fonts/truetype/liberation2", "/usr/share/fonts/truetype/liberation",
             "/usr/share/fonts/truetype/dejavu"]


def font(bold, size):
    names = ["LiberationSans-Bold.ttf", "DejaVuSans-Bold.ttf"] if bold else \
            ["LiberationSans-Regular.ttf", "DejaVuSans.ttf"]
    for d in FONT_DIRS:
        for n in names:
            p = os.path.join(d, n)
            if os.path.exists(p):
                return ImageFont.truetype(p, size)
    return ImageFont.load_default()


# A 3 x 5 pixel font (M and W 5 x 5) for the letters under the dial-pad digits: drawn
# pixel by pixel, it stays sharp where a scalable font would blur.
TINY = {
    "A": "010101111101101", "B": "110101110101110", "C": "011100100100011", "D": "110101101101110",
    "E": "111100110100111", "F": "111100110100100", "G": "011100101101011", "H": "101101111101101",
    "I": "111010010010111", "J": "001001001101010", "K": "101101110101101", "L": "100100100100111",
    "M": "1000111011101011000110001", "N": "110101101101101", "O": "010101101101010", "P": "110101110100100",
    "Q": "010101101111011", "R": "110101110101101", "S": "011100010001110", "T": "111010010010010",
    "U": "101101101101111", "V": "101101101101010", "W": "1000110001101011101110001", "X": "101101010101101",
    "Y": "101101010010010", "Z": "111001010100111", "+": "000010111010000", "-": "000000111000000",
    "o": "000010101101010", "l": "110010010010111", "u": "000101101101011", "z": "000111001010111",
}


def tiny_width(text):
    return sum(len(TINY[ch]) // 5 + 1 for ch in text) - 1


def tiny(img, x, y, text, color):
    px = img.load()
    for ch in text:
        bits = TINY[ch]
        w = len(bits) // 5
        for r in range(5):
            for c in range(w):
                if bits[r * w + c] == "1":
                    px[x + c, y + r] = color + (255,)
        x += w + 1


def blank(w, h, color=None):
    if color is None:
        return Image.new("RGBA", (w, h), (0, 0, 0, 0))
    return Image.new("RGBA", (w, h), color + (255,))


def mix(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


def vgradient(img, box, top, bottom, mask=None):
    x0, y0, x1, y1 = box
    px = img.load()
    h = max(1, y1 - y0 - 1)
    for y in range(y0, y1):
        c = mix(top, bottom, (y - y0) / h) + (255,)
        for x in range(x0, x1):
            if mask is None or mask(x, y):
                px[x, y] = c


def inside_round(x, y, x0, y0, x1, y1, r):
    """Pixel (x, y) inside the rounded box [x0, x1] x [y0, y1] (inclusive) of corner radius r."""
    if x < x0 or x > x1 or y < y0 or y > y1:
        return False
    cx = min(max(x, x0 + r), x1 - r)
    cy = min(max(y, y0 + r), y1 - r)
    dx, dy = x - cx, y - cy
    return dx * dx + dy * dy <= r * r + r * 0.8


def key_face(img, box, r, pressed, line=KEY_LINE):
    """A light rounded key or button: outline, gradient face, a highlight or a sunk shadow."""
    x0, y0, x1, y1 = box
    inside = lambda x, y: inside_round(x, y, x0, y0, x1, y1, r)
    face = lambda x, y: inside_round(x, y, x0 + 1, y0 + 1, x1 - 1, y1 - 1, max(0, r - 1))
    px = img.load()
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            if inside(x, y) and not face(x, y):
                px[x, y] = line + (255,)
    if pressed:
        vgradient(img, (x0, y0, x1 + 1, y1 + 1), KEY_DOWN_TOP, KEY_DOWN_BOTTOM, face)
        # Shadow along the top and left inner edge: the face sits lower than its rim.
        for x in range(x0 + 1, x1):
            for y in range(y0 + 1, y1):
                if face(x, y) and not face(x, y - 1):
                    px[x, y] = mix(KEY_DOWN_TOP, KEY_LINE, 0.45) + (255,)
                elif face(x, y) and not face(x - 1, y):
                    px[x, y] = mix(KEY_DOWN_TOP, KEY_LINE, 0.3) + (255,)
    else:
        vgradient(img, (x0, y0, x1 + 1, y1 + 1), KEY_TOP, KEY_BOTTOM, face)
        for x in range(x0 + 1, x1):
            for y in range(y0 + 1, y1):
                if face(x, y) and not face(x, y - 1):
                    px[x, y] = WHITE + (255,)
                elif face(x, y) and not face(x, y + 1):
                    px[x, y] = mix(KEY_BOTTOM, KEY_LINE, 0.3) + (255,)


def text_center(img, box, text, fnt, color, dx=0, dy=0):
    d = ImageDraw.Draw(img)
    l, t, r, b = d.textbbox((0, 0), text, font=fnt)
    x = box[0] + (box[2] - box[0] - (r - l)) // 2 - l + dx
    y = box[1] + (box[3] - box[1] - (b - t)) // 2 - t + dy
    d.text((x, y), text, font=fnt, fill=color + (255,))


# ---------------------------------------------------------------- window parts

def top_bar():
    """73 x 26: 36-pixel caps at both ends and one middle column that is repeated."""
    w, h, r = 73, 26, 10
    img = blank(w, h)
    inside = lambda x, y: inside_round(x, y, 0, 0, w - 1, h + 20, r)
    vgradient(img, (0, 0, w, h), TITLE_TOP, TITLE_BOTTOM, inside)
    px = img.load()
    for x in range(w):
        for y in range(h):
            if not inside(x, y):
                px[x, y] = BODY_DARK + (255,)
            elif not inside(x, y - 1) or not inside(x - 1, y) or not inside(x + 1, y):
                px[x, y] = BODY_DARK + (255,)
            elif not inside(x, y - 2):
                px[x, y] = mix(TITLE_TOP, WHITE, 0.35) + (255,)
    for x in range(1, w - 1):  # seam towards the window body
        px[x, h - 1] = mix(TITLE_BOTTOM, BODY_DARK, 0.5) + (255,)
    return img


def title_colour(y):
    return mix(TITLE_TOP, TITLE_BOTTOM, y / 25)


def base():
    """74 x 54 window body, border 15: plain body inside, rounded bottom corners."""
    w, h, r = 74, 54, 10
    img = blank(w, h, BODY)
    px = img.load()
    inside = lambda x, y: inside_round(x, y, 0, -30, w - 1, h - 1, r)
    for x in range(w):
        for y in range(h):
            if not inside(x, y) or not inside(x - 1, y) or not inside(x + 1, y) or not inside(x, y + 1):
                px[x, y] = BODY_DARK + (255,)
            elif not inside(x - 2, y) or not inside(x + 2, y):
                px[x, y] = mix(BODY, BODY_HI, 0.6) + (255,)
            elif not inside(x, y + 2):
                px[x, y] = mix(BODY, BODY_DARK, 0.5) + (255,)
    return img


def frame():
    """30 x 30 panel frame, border 9: light inside, rounded, on the body colour."""
    w = h = 30
    img = blank(w, h, BODY)
    px = img.load()
    outer = lambda x, y: inside_round(x, y, 1, 1, w - 2, h - 2, 5)
    inner = lambda x, y: inside_round(x, y, 2, 2, w - 3, h - 3, 4)
    for x in range(w):
        for y in range(h):
            if inner(x, y):
                px[x, y] = PANEL + (255,)
            elif outer(x, y):
                px[x, y] = BODY_DARK + (255,)
            elif inside_round(x, y, 0, 0, w - 1, h - 1, 6):
                px[x, y] = mix(BODY, BODY_HI, 0.5) + (255,)
    # A soft inner shadow below the top edge.
    for x in range(3, w - 3):
        px[x, 2] = mix(PANEL, LCD_EDGE, 0.5) + (255,)
    return img


def thin_frame():
    """31 x 24 thin frame, border 3: one dark line and a light inner line, white inside."""
    w, h = 31, 24
    img = blank(w, h, PANEL)
    d = ImageDraw.Draw(img)
    d.rectangle((0, 0, w - 1, h - 1), outline=mix(KEY_LINE, LCD_EDGE, 0.35) + (255,))
    d.line((1, 1, w - 2, 1), fill=mix(PANEL, LCD_EDGE, 0.6) + (255,))
    d.line((1, 1, 1, h - 2), fill=mix(PANEL, LCD_EDGE, 0.6) + (255,))
    px = img.load()
    for (x, y) in ((0, 0), (w - 1, 0), (0, h - 1), (w - 1, h - 1)):
        px[x, y] = mix(KEY_LINE, PANEL, 0.55) + (255,)
    return img


def screen():
    """56 x 51 display frame, borders 11 x 12: a dark bezel round a light display."""
    w, h = 56, 51
    img = blank(w, h, BODY)
    px = img.load()
    bezel = lambda x, y: inside_round(x, y, 0, 0, w - 1, h - 1, 7)
    glass = lambda x, y: inside_round(x, y, 3, 3, w - 4, h - 4, 4)
    for x in range(w):
        for y in range(h):
            if glass(x, y):
                px[x, y] = LCD + (255,)
            elif bezel(x, y):
                t = 0.0 if y < h // 2 else 0.4
                px[x, y] = mix(BODY_DARK, BODY, t) + (255,)
    # Inner shadow of the glass: darker along the top and left edges.
    for x in range(w):
        for y in range(h):
            if glass(x, y) and (not glass(x, y - 1) or not glass(x - 1, y)):
                px[x, y] = LCD_EDGE + (255,)
            elif glass(x, y) and (not glass(x, y - 2)):
                px[x, y] = mix(LCD, LCD_EDGE, 0.45) + (255,)
    # Highlight on the bezel's lower rim.
    for x in range(6, w - 6):
        px[x, h - 1] = mix(BODY, BODY_HI, 0.8) + (255,)
    return img


# ---------------------------------------------------------------- buttons

def push_button(w, h, pressed, back, r=4):
    img = blank(w, h, back)
    key_face(img, (0, 0, w - 1, h - 1), r, pressed)
    return img


def caption_button(glyph, pressed):
    """23 x 17 caption button drawn on the title bar's own colours (GIF87a: no transparency)."""
    w, h = 23, 17
    img = blank(w, h)
    px = img.load()
    for y in range(h):
        for x in range(w):
            px[x, y] = title_colour(y + 6) + (255,)
    key_face(img, (1, 0, w - 2, h - 1), 4, pressed)
    o = 1 if pressed else 0
    d = ImageDraw.Draw(img)
    cx, cy = w // 2 + o, h // 2 + o
    if glyph == "min":
        d.rectangle((cx - 4, cy + 2, cx + 4, cy + 3), fill=INK + (255,))
    else:
        for t in range(-3, 4):
            for k in (0, 1):
                px[cx + t, cy + t + k - 0] = INK + (255,)
                px[cx + t, cy - t + k - 0] = INK + (255,)
    return img


def corner_logo(pressed):
    """42 x 22 logo button on the title bar: a small badge with the program's name."""
    w, h = 42, 22
    img = blank(w, h)
    o = 1 if pressed else 0
    badge = lambda x, y: inside_round(x, y, 0, 1, w - 1, h - 2, 6)
    px = img.load()
    top = mix(TITLE_TOP, WHITE, 0.12) if not pressed else mix(TITLE_BOTTOM, BODY_DARK, 0.3)
    bottom = mix(TITLE_BOTTOM, BODY_HI, 0.3) if not pressed else mix(TITLE_BOTTOM, BODY_DARK, 0.1)
    vgradient(img, (0, 0, w, h), top, bottom, badge)
    for x in range(w):
        for y in range(h):
            if badge(x, y) and (not badge(x - 1, y) or not badge(x + 1, y) or not badge(x, y - 1) or not badge(x, y + 1)):
                px[x, y] = BODY_DARK + (255,)
    # A handset-like arc beside the name.
    d = ImageDraw.Draw(img)
    d.arc((4 + o, 5 + o, 14 + o, 15 + o), 100, 350, fill=ACCENT + (255,), width=2)
    d.ellipse((8 + o, 9 + o, 10 + o, 11 + o), fill=ACCENT + (255,))
    text_center(img, (15, 0, w - 2, h - 1), "zolu", font(True, 11), WHITE, o, o)
    return img


def dialpad(pressed):
    """91 x 101: 3 x 4 keys of 29 x 24 at a pitch of 30 x 25 (one-pixel gaps)."""
    w, h = 91, 101
    img = blank(w, h, BODY)
    digits = ["1", "2", "3", "4", "5", "6", "7", "8", "9", "*", "0", "#"]
    letters = ["", "ABC", "DEF", "GHI", "JKL", "MNO", "PQRS", "TUV", "WXYZ", "", "+", ""]
    big = font(True, 14)
    for i, dg in enumerate(digits):
        col, row = i % 3, i // 3
        x0, y0 = col * 30, row * 25
        key_face(img, (x0, y0, x0 + 28, y0 + 23), 4, pressed)
        o = 1 if pressed else 0
        lt = letters[i]
        if lt:
            text_center(img, (x0, y0 + 1, x0 + 29, y0 + 16), dg, big, INK, o, o)
            tiny(img, x0 + (29 - tiny_width(lt)) // 2 + o, y0 + 16 + o, lt, INK_SOFT)
        else:
            glyph_font = font(True, 16 if dg == "*" else 14)
            dy = 3 if dg == "*" else 0
            text_center(img, (x0, y0, x0 + 29, y0 + 24), dg, glyph_font, INK, o, o + dy)
    return img


def small_strip(frames, draw_glyph, back, size=(17, 15)):
    """A strip of small light buttons; draw_glyph(img, x0, frame, pressed)."""
    fw, fh = size
    img = blank(fw * frames, fh, back)
    for f in range(frames):
        pressed = f % 2 == 1
        key_face(img, (f * fw, 0, f * fw + fw - 1, fh - 1), 3, pressed)
        draw_glyph(img, f * fw + (1 if pressed else 0), 1 if pressed else 0, f)
    return img


def glyph_speaker(img, x, o, f):
    d = ImageDraw.Draw(img)
    c = INK + (255,)
    d.rectangle((x + 3, 5 + o, x + 5, 9 + o), fill=c)
    d.polygon([(x + 6, 5 + o), (x + 9, 2 + o), (x + 9, 12 + o), (x + 6, 9 + o)], fill=c)
    if f < 2:  # sound on: two waves
        d.arc((x + 8, 4 + o, x + 12, 10 + o), 300, 60, fill=c)
        d.arc((x + 8, 2 + o, x + 15, 12 + o), 300, 60, fill=c)
    else:      # muted: a red cross
        r = RED + (255,)
        d.line((x + 11, 5 + o, x + 14, 9 + o), fill=r, width=1)
        d.line((x + 11, 9 + o, x + 14, 5 + o), fill=r, width=1)


def glyph_pin(img, x, o, f):
    d = ImageDraw.Draw(img)
    c = (ACCENT if f >= 2 else INK) + (255,)
    if f < 2:  # loose pin, lying
        d.ellipse((x + 9, 3 + o, x + 13, 7 + o), fill=c)
        d.line((x + 10, 6 + o, x + 4, 11 + o), fill=c)
    else:      # pinned upright
        d.ellipse((x + 6, 2 + o, x + 10, 6 + o), fill=c)
        d.rectangle((x + 7, 6 + o, x + 9, 8 + o), fill=c)
        d.line((x + 8, 9 + o, x + 8, 12 + o), fill=INK + (255,))


def glyph_lock(img, x, o, f):
    d = ImageDraw.Draw(img)
    c = INK + (255,)
    d.rectangle((x + 5, 7 + o, x + 11, 12 + o), fill=c)
    if f < 2:
        d.arc((x + 6, 2 + o, x + 10, 9 + o), 180, 300, fill=c)
    else:
        d.arc((x + 6, 2 + o, x + 10, 10 + o), 180, 360, fill=c)


def acm(pressed):
    """29 x 12: two 14 x 12 cells on the display, phone book and settings."""
    img = blank(29, 12, LCD)
    for cell in range(2):
        x0 = cell * 15
        if pressed:
            face = lambda x, y, x0=x0: inside_round(x, y, x0, 0, x0 + 13, 11, 3)
            vgradient(img, (x0, 0, x0 + 14, 12), INK, mix(INK, BODY_HI, 0.5), face)
            c = LCD
            o = 1
        else:
            d = ImageDraw.Draw(img)
            d.rounded_rectangle((x0, 0, x0 + 13, 11), 3, outline=LCD_EDGE + (255,))
            c = INK
            o = 0
        d = ImageDraw.Draw(img)
        if cell == 0:  # an open book
            d.line((x0 + 3 + o, 3 + o, x0 + 6 + o, 4 + o), fill=c + (255,))
            d.line((x0 + 7 + o, 4 + o, x0 + 10 + o, 3 + o), fill=c + (255,))
            d.rectangle((x0 + 3 + o, 4 + o, x0 + 10 + o, 8 + o), outline=c + (255,))
            d.line((x0 + 6 + o, 4 + o, x0 + 6 + o, 8 + o), fill=c + (255,))
            d.line((x0 + 7 + o, 4 + o, x0 + 7 + o, 8 + o), fill=c + (255,))
        else:          # a cog: ring with eight teeth and a hole
            cx, cy = x0 + 7 + o, 6 + o
            px = img.load()
            for yy in range(-4, 5):
                for xx in range(-4, 5):
                    r2 = xx * xx + yy * yy
                    tooth = r2 <= 18 and (xx == 0 or yy == 0 or abs(xx) == abs(yy))
                    if (4 <= r2 <= 9) or tooth and r2 >= 4:
                        px[cx + xx - 1 if xx > 0 else cx + xx, cy + yy] = c + (255,)
    return img


def info():
    """42 x 12: three 14 x 12 frames of the information button (up, down, lit)."""
    img = blank(42, 12, LCD)
    fnt = font(True, 10)
    for f in range(3):
        x0 = f * 14
        d = ImageDraw.Draw(img)
        o = 1 if f == 1 else 0
        if f == 2:
            d.ellipse((x0 + 1, 0, x0 + 12, 11), fill=ACCENT + (255,), outline=(176, 88, 10, 255))
            text_center(img, (x0 + 1, 0, x0 + 13, 12), "i", fnt, WHITE)
        elif f == 1:
            d.ellipse((x0 + 2, 1, x0 + 12, 11), fill=INK + (255,))
            text_center(img, (x0 + 1, 0, x0 + 13, 12), "i", fnt, LCD, o, o)
        else:
            d.ellipse((x0 + 1, 0, x0 + 12, 11), outline=INK + (255,))
            text_center(img, (x0 + 1, 0, x0 + 13, 12), "i", fnt, INK)
    return img


def switch():
    """20 x 11, two 10 x 11 frames: number box shown / call list shown."""
    img = blank(20, 11, LCD)
    d = ImageDraw.Draw(img)
    c = INK + (255,)
    # Frame 0: three list lines (press to see the calls).
    d.rounded_rectangle((0, 0, 9, 10), 2, outline=LCD_EDGE + (255,))
    for y in (3, 5, 7):
        d.line((2, y, 7, y), fill=c)
    # Frame 1: a keypad of dots (press to go back to the number).
    d.rounded_rectangle((10, 0, 19, 10), 2, fill=INK + (255,))
    for yy in (2, 5, 8):
        for xx in (12, 14, 16):
            d.point((xx + 0, yy), fill=LCD + (255,))
            d.point((xx + 1, yy), fill=LCD + (255,))
    return img


def slider_thumb():
    """8 x 15 scroll-bar thumb; pure white is left out when drawn (transparent colour)."""
    img = blank(8, 15, WHITE)
    face = lambda x, y: inside_round(x, y, 0, 0, 7, 14, 3)
    vgradient(img, (0, 0, 8, 15), mix(BODY_HI, WHITE, 0.25), BODY, face)
    px = img.load()
    for x in range(8):
        for y in range(15):
            if face(x, y) and (not face(x - 1, y) or not face(x + 1, y) or not face(x, y - 1) or not face(x, y + 1)):
                px[x, y] = BODY_DARK + (255,)
    for y in (5, 7, 9):
        for x in (2, 3, 4, 5):
            px[x, y] = mix(BODY_HI, WHITE, 0.6) + (255,)
    return img


def end_buttons(pressed):
    """69 x 17 (pressed 69 x 19): three 22 x 17 cells: edit, add, remove a group."""
    h = 19 if pressed else 17
    img = blank(69, h, BODY)
    for cell in range(3):
        x0 = cell * 23
        key_face(img, (x0, 0, x0 + 21, 16), 3, pressed)
        o = 1 if pressed else 0
        d = ImageDraw.Draw(img)
        cx, cy = x0 + 11 + o, 8 + o
        c = INK + (255,)
        if cell == 0:  # pencil
            d.line((cx - 4, cy + 4, cx + 3, cy - 3), fill=c, width=2)
            d.point((cx - 5, cy + 5), fill=c)
        elif cell == 1:
            d.rectangle((cx - 4, cy - 1, cx + 4, cy), fill=GREEN + (255,))
            d.rectangle((cx - 1, cy - 4, cx, cy + 4), fill=GREEN + (255,))
        else:
            d.rectangle((cx - 4, cy - 1, cx + 4, cy), fill=RED + (255,))
    return img


def handset(img, box, color, down):
    """A telephone handset in a box (x0, y0, x1, y1): two ear pieces on a curved grip."""
    x0, y0, x1, y1 = box
    d = ImageDraw.Draw(img)
    c = color + (255,)
    w = x1 - x0
    if down:  # the receiver laid down, tilted
        d.arc((x0, y0 + 2, x1, y1 + (y1 - y0)), 200, 340, fill=c, width=3)
        d.rounded_rectangle((x0, y1 - 5, x0 + 6, y1), 2, fill=c)
        d.rounded_rectangle((x1 - 6, y1 - 5, x1, y1), 2, fill=c)
    else:
        d.arc((x0 + 1, y0, x1 - 1, y0 + (y1 - y0) * 2), 190, 350, fill=c, width=3)
        d.rounded_rectangle((x0, y0 + 3, x0 + w // 4 + 1, y1), 2, fill=c)
        d.rounded_rectangle((x1 - w // 4 - 1, y0 + 3, x1, y1), 2, fill=c)


def fg_call():
    img = blank(24, 11)
    handset(img, (1, 0, 22, 10), GREEN, False)
    return img


def fg_stop():
    img = blank(23, 14)
    handset(img, (1, 2, 21, 13), RED, True)
    return img


def fg_chat():
    """49 x 12: a speech bubble and the word."""
    img = blank(49, 12)
    d = ImageDraw.Draw(img)
    c = INK + (255,)
    d.rounded_rectangle((0, 0, 14, 8), 3, outline=c, width=1)
    d.polygon([(3, 8), (7, 8), (3, 11)], fill=c)
    for x in (4, 7, 10):
        d.point((x, 4), fill=c)
    text_center(img, (16, -1, 49, 12), "Chat", font(True, 11), INK)
    return img


def transfer_button(label, accent):
    """134 x 21: two 67 x 21 frames (up, pressed) of a file-transfer row button."""
    img = blank(134, 21, PANEL)
    fnt = font(True, 11)
    for f in range(2):
        x0 = f * 67
        key_face(img, (x0, 0, x0 + 66, 20), 4, f == 1)
        o = 1 if f == 1 else 0
        d = ImageDraw.Draw(img)
        d.ellipse((x0 + 6 + o, 6 + o, x0 + 13 + o, 13 + o), fill=accent + (255,))
        text_center(img, (x0 + 14, 0, x0 + 66, 21), label, fnt, INK, o, o)
    return img


# ---------------------------------------------------------------- files

# name, format, size, frames (strips cut into equal frames; key grids count as one), painter
PICTURES = [
    ("screen.gif", "GIF87a", (56, 51), 1, screen),
    ("frame.gif", "GIF89a", (30, 30), 1, frame),
    ("tFrame.gif", "GIF87a", (31, 24), 1, thin_frame),
    ("base.gif", "GIF89a", (74, 54), 1, base),
    ("topBar.gif", "GIF89a", (73, 26), 1, top_bar),
    ("dialpadUp.gif", "GIF89a", (91, 101), 1, lambda: dialpad(False)),
    ("dialpadDown.gif", "GIF89a", (91, 101), 1, lambda: dialpad(True)),
    ("btUp.gif", "GIF87a", (98, 25), 1, lambda: push_button(98, 25, False, BODY)),
    ("btDown.gif", "GIF87a", (98, 25), 1, lambda: push_button(98, 25, True, BODY)),
    ("btMinUp.gif", "GIF87a", (23, 17), 1, lambda: caption_button("min", False)),
    ("btMinDown.gif", "GIF87a", (23, 17), 1, lambda: caption_button("min", True)),
    ("btCloseUp.gif", "GIF87a", (23, 17), 1, lambda: caption_button("close", False)),
    ("btCloseDown.gif", "GIF87a", (23, 17), 1, lambda: caption_button("close", True)),
    ("btLUp.gif", "GIF87a", (33, 30), 1, lambda: push_button(33, 30, False, PANEL)),
    ("btLDown.gif", "GIF87a", (33, 30), 1, lambda: push_button(33, 30, True, PANEL)),
    ("btENDUp.gif", "GIF89a", (69, 17), 1, lambda: end_buttons(False)),
    ("btENDDown.gif", "GIF89a", (69, 19), 1, lambda: end_buttons(True)),
    ("btACMUp.gif", "GIF89a", (29, 12), 1, lambda: acm(False)),
    ("btACMDown.gif", "GIF89a", (29, 12), 1, lambda: acm(True)),
    ("slSmall.gif", "GIF87a", (8, 15), 1, slider_thumb),
    ("btInfo.gif", "GIF87a", (42, 12), 3, info),
    ("btSw.gif", "BMP24", (20, 11), 2, switch),
    ("cornerLogoUp.gif", "GIF89a", (42, 22), 1, lambda: corner_logo(False)),
    ("cornerLogoDown.gif", "GIF89a", (42, 22), 1, lambda: corner_logo(True)),
    ("bt_mute_ud.gif", "GIF89a", (68, 15), 4, lambda: small_strip(4, glyph_speaker, BODY)),
    ("bt_lock_ud.gif", "GIF89a", (68, 15), 4, lambda: small_strip(4, glyph_lock, BODY)),
    ("bt_pin_ud.gif", "GIF89a", (68, 15), 4, lambda: small_strip(4, glyph_pin, BODY)),
    ("fg_call.gif", "GIF89a", (24, 11), 1, fg_call),
    ("fg_stop.gif", "GIF89a", (23, 14), 1, fg_stop),
    ("fg_chat.gif", "GIF89a", (49, 12), 1, fg_chat),
    ("bt_DnldCancel.gif", "GIF89a", (134, 21), 2, lambda: transfer_button("Cancel", RED)),
    ("bt_DnldOK.gif", "GIF89a", (134, 21), 2, lambda: transfer_button("Accept", GREEN)),
]


def to_gif(img, version):
    """Exact palette (quantised only past 255 colours); fully transparent pixels become the
    GIF's transparent index, which only GIF89a can carry."""
    rgba = img.convert("RGBA")
    transparent = any(a == 0 for a in rgba.getchannel("A").getdata())
    if transparent and version != "GIF89a":
        raise ValueError("GIF87a cannot hold transparency")
    rgb = Image.new("RGB", rgba.size, (255, 0, 255))
    rgb.paste(rgba, mask=rgba.getchannel("A").point(lambda a: 255 if a >= 128 else 0))
    limit = 255 if transparent else 256
    colours = rgb.getcolors(limit)
    if colours is None:
        pal_img = rgb.quantize(colors=limit - 1 if transparent else limit, dither=Image.Dither.NONE)
        rgb = pal_img.convert("RGB")
        colours = rgb.getcolors(limit)
    palette = [c for _, c in colours if c != (255, 0, 255)]
    index = {c: i for i, c in enumerate(palette)}
    key = len(palette)
    p = Image.new("P", rgb.size)
    flat = []
    for c in palette + [(255, 0, 255)]:
        flat.extend(c)
    p.putpalette(flat)
    alpha = rgba.getchannel("A").load()
    src = rgb.load()
    dst = p.load()
    for y in range(rgb.size[1]):
        for x in range(rgb.size[0]):
            dst[x, y] = key if alpha[x, y] < 128 else index[src[x, y]]
    out = io.BytesIO()
    if transparent:
        p.save(out, "GIF", transparency=key, optimize=False)
    else:
        p.save(out, "GIF", optimize=False)
    data = bytearray(out.getvalue())
    if data[:6] == b"GIF87a" and version == "GIF89a":
        data[3:6] = b"89a"  # 89a is a superset; no extension block is needed
    if bytes(data[:6]) != version.encode():
        raise ValueError("wrong GIF version %s" % data[:6])
    return bytes(data)


def to_bmp(img):
    out = io.BytesIO()
    img.convert("RGB").save(out, "BMP")
    return out.getvalue()


def main():
    target = sys.argv[1] if len(sys.argv) > 1 else HERE
    os.makedirs(target, exist_ok=True)
    for name, fmt, size, frames, painter in PICTURES:
        img = painter()
        if img.size != size:
            raise ValueError("%s is %s, not %s" % (name, img.size, size))
        if size[0] % frames:
            raise ValueError("%s does not split into %d frames" % (name, frames))
        data = to_bmp(img) if fmt == "BMP24" else to_gif(img, fmt)
        with open(os.path.join(target, name), "wb") as f:
            f.write(data)
    print("%d pictures written to %s" % (len(PICTURES), target))


if __name__ == "__main__":
    main()
