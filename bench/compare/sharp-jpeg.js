// Encodes one PNG with sharp's mozjpeg mode at the given qualities; prints "quality bytes milliseconds" per output.
// Usage: node sharp-jpeg.js IN.png OUT_PREFIX CHROMA(4:2:0|4:4:4) QUALITY...   (writes OUT_PREFIX-QUALITY.jpg)
'use strict';
const fs = require('fs');
const sharp = require('sharp');

async function main() {
  const [input, prefix, chroma, ...qualities] = process.argv.slice(2);
  // Decoded once, so the timing is the encoder's alone.
  const { data, info } = await sharp(input).removeAlpha().raw().toBuffer({ resolveWithObject: true });
  const raw = { raw: { width: info.width, height: info.height, channels: info.channels } };
  for (const q of qualities) {
    const started = process.hrtime.bigint();
    const out = await sharp(data, raw).jpeg({ mozjpeg: true, quality: Number(q), chromaSubsampling: chroma }).toBuffer();
    const ms = Number(process.hrtime.bigint() - started) / 1e6;
    fs.writeFileSync(`${prefix}-${q}.jpg`, out);
    console.log(`${q} ${out.length} ${ms.toFixed(2)}`);
  }
}

main().catch((e) => { console.error(e.message); process.exit(1); });
