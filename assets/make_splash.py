#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Writes assets/splash.jpg, the picture shown while Skarvelo starts, and
assets/splash@2x.jpg, the same at twice the resolution for screens that scale the
windows (the window draws it at the screen's own resolution from the larger one).

Run with Debian's python3 (needs python3-pil and fonts-dejavu-core). The JPEGs are
committed, so the build itself never runs this script.
"""

from pathlib import Path

from PIL import Image, ImageDraw, ImageFont

WIDTH, HEIGHT = 256, 240
SCALE = 4  # drawn large, then scaled down for smooth edges
QUALITY = 94  # fine text edges; the files stay at about 14 and 40 KB

SKY = (166, 202, 240)
CREAM = (255, 251, 240)
INK = (38, 56, 84)
FONT_DIR = Path("/usr/share/fonts/truetype/dejavu")
ASSETS = Path(__file__).resolve().parent
OUTPUTS = {1: ASSETS / "splash.jpg", 2: ASSETS / "splash@2x.jpg"}

LENS_CENTRE = (128, 84)
LENS_RADIUS = 58


def mix(a, b, t):
    return tuple(round(x + (y - x) * t) for x, y in zip(a, b))


def px(value):
    return round(value * SCALE)


def circle_box(centre, radius):
    cx, cy = centre
    return [px(cx - radius), px(cy - radius), px(cx + radius), px(cy + radius)]


def sky_gradient():
    image = Image.new("RGB", (px(WIDTH), px(HEIGHT)))
    draw = ImageDraw.Draw(image)
    for y in range(px(HEIGHT)):
        t = min(1.0, y / px(HEIGHT * 0.72))
        draw.line([(0, y), (px(WIDTH), y)], fill=mix(SKY, CREAM, t * t * (3 - 2 * t)))
    return image


def pixel_mosaic(radius):
    """Coarse grey blocks, the way the camera's own low-resolution picture looks."""
    cells = 9
    cell = px(2 * radius) // cells
    mosaic = Image.new("RGB", (cell * cells, cell * cells))
    draw = ImageDraw.Draw(mosaic)
    for row in range(cells):
        for col in range(cells):
            # light falling in from the upper left, fading towards the far edge
            distance = ((row - 2.5) ** 2 + (col - 3.0) ** 2) ** 0.5 / (cells * 1.2)
            grey = round(225 - 170 * min(1.0, distance))
            grey -= grey % 24  # few grey levels make the blocks stand out
            box = [col * cell, row * cell, (col + 1) * cell - 1, (row + 1) * cell - 1]
            draw.rectangle(box, fill=(grey, grey, grey))
    return mosaic


def draw_lens(image):
    draw = ImageDraw.Draw(image)
    cx, cy = LENS_CENTRE
    r = LENS_RADIUS
    draw.ellipse(circle_box((cx + 2, cy + 4), r + 2), fill=mix(SKY, INK, 0.35))  # shadow
    draw.ellipse(circle_box(LENS_CENTRE, r), fill=(58, 66, 80))
    draw.ellipse(circle_box(LENS_CENTRE, r - 5), fill=(96, 106, 122))
    draw.ellipse(circle_box(LENS_CENTRE, r - 9), fill=(30, 34, 42))

    glass_radius = r - 13
    mosaic = pixel_mosaic(glass_radius).resize((px(2 * glass_radius),) * 2, Image.NEAREST)
    mask = Image.new("L", mosaic.size, 0)
    ImageDraw.Draw(mask).ellipse([0, 0, mosaic.size[0] - 1, mosaic.size[1] - 1], fill=255)
    image.paste(mosaic, (px(cx - glass_radius), px(cy - glass_radius)), mask)

    # a tinted sheen over the glass and a bright reflection at the top left
    sheen = Image.new("RGB", image.size, SKY)
    sheen_mask = Image.new("L", image.size, 0)
    ImageDraw.Draw(sheen_mask).ellipse(circle_box(LENS_CENTRE, glass_radius), fill=60)
    image.paste(sheen, (0, 0), sheen_mask)
    draw.ellipse(circle_box(LENS_CENTRE, glass_radius), outline=(20, 24, 30), width=px(1.5))
    draw.ellipse(circle_box((cx - 17, cy - 18), 9), fill=CREAM)
    draw.ellipse(circle_box((cx - 3, cy - 27), 3.5), fill=CREAM)


def draw_centred(draw, text, y, font, fill):
    left, _, right, _ = draw.textbbox((0, 0), text, font=font)
    draw.text(((px(WIDTH) - (right - left)) / 2 - left, px(y)), text, font=font, fill=fill)


def draw_titles(image):
    draw = ImageDraw.Draw(image)
    title = ImageFont.truetype(str(FONT_DIR / "DejaVuSans-Bold.ttf"), px(32))
    subtitle = ImageFont.truetype(str(FONT_DIR / "DejaVuSans.ttf"), px(11.5))
    draw_centred(draw, "Skarvelo", 152, title, INK)
    draw_centred(draw, "128 × 120 Graustufen-Kamera", 192, subtitle, mix(INK, CREAM, 0.25))


def draw_grey_ramp(image):
    """Sixteen grey levels from black to white, in blocks like enlarged camera pixels."""
    draw = ImageDraw.Draw(image)
    levels, block = 16, 8
    left, top = (WIDTH - levels * block) / 2, 216
    for i in range(levels):
        grey = round(255 * i / (levels - 1))
        x = left + i * block
        draw.rectangle([px(x), px(top), px(x + block) - 1, px(top + block) - 1], fill=(grey,) * 3)
    frame = [px(left - 1), px(top - 1), px(left + levels * block + 1) - 1, px(top + block + 1) - 1]
    draw.rectangle(frame, outline=mix(INK, CREAM, 0.4), width=px(0.5))


def main():
    image = sky_gradient()
    draw_lens(image)
    draw_titles(image)
    draw_grey_ramp(image)
    for factor, output in OUTPUTS.items():
        scaled = image.resize((WIDTH * factor, HEIGHT * factor), Image.LANCZOS)
        scaled.save(output, "JPEG", quality=QUALITY, optimize=True, progressive=False)
        print(f"{output}: {output.stat().st_size} bytes")


if __name__ == "__main__":
    main()
