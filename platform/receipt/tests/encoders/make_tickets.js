#!/usr/bin/env node
// Writes the tickets the oracle test renders, made by the encoders hosted shop applications
// use (receipt-printer-encoder in the page, receiptline in Node), each with what an
// independent reader must find in its picture:
//   NAME.bin   the ESC/POS bytes
//   NAME.json  {paper, lines: the French text lines, symbols: [{type, payload}]}
//   NAME.svg   receiptline's own drawing of the same document (receiptline tickets only)
// Usage: node make_tickets.js OUTDIR

'use strict';
const fs = require('fs');
const path = require('path');
const ReceiptPrinterEncoder = require('@point-of-sale/receipt-printer-encoder');
const receiptline = require('receiptline');

const out = process.argv[2];
if (!out) {
  console.error('usage: make_tickets.js OUTDIR');
  process.exit(2);
}
fs.mkdirSync(out, {recursive: true});

const LINES = [
  'Boulangerie Lumivarden',
  'Crème brûlée à l\'œuf 4,50 €',
  'Pâté en croûte 3,20 €',
  'Thé glacé, garçon ! 2,80 €',
  'Total payé : 10,50 €',
];
const EAN13 = '4006381333931';
const CODE128 = 'KORV-2027-042';
const CODE39 = 'TICKET42';
const QR = 'https://lumivarden.fr/t/2027-042';

// A logo of 96 × 48 dots: a frame with a diagonal, as RGBA.
function logo() {
  const width = 96, height = 48;
  const data = new Uint8ClampedArray(width * height * 4);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const dark = x < 4 || y < 4 || x >= width - 4 || y >= height - 4 || Math.abs(x - 2 * y) < 3;
      const i = (y * width + x) * 4;
      data[i] = data[i + 1] = data[i + 2] = dark ? 0 : 255;
      data[i + 3] = 255;
    }
  }
  return {width, height, data};
}

function write(name, bytes, expected, svg) {
  fs.writeFileSync(path.join(out, name + '.bin'), Buffer.from(bytes));
  fs.writeFileSync(path.join(out, name + '.json'), JSON.stringify(expected, null, 1));
  if (svg) fs.writeFileSync(path.join(out, name + '.svg'), svg);
}

// receipt-printer-encoder, as a page would call it: automatic code page, sizes, bold, the
// three barcodes, a QR code, a raster logo, the drawer and the cut.
for (const [name, columns, paper] of [['encoder-80', 48, 80], ['encoder-58', 32, 58]]) {
  const encoder = new ReceiptPrinterEncoder({language: 'esc-pos', columns});
  encoder.initialize().codepage('auto');
  encoder.align('center').image(logo(), 96, 48, 'threshold').align('left');
  encoder.size(2, 2).line('KORVALIS').size(1, 1);
  encoder.bold(true).line(LINES[0]).bold(false);
  for (const line of LINES.slice(1)) encoder.line(line);
  encoder.newline();
  // Modules of 2 dots on 58 mm paper (the encoder's width 1 is GS w 2), where its default
  // of 3 would make CODE128 and CODE39 wider than the paper.
  const bars = paper === 58 ? {height: 60, width: 1} : {height: 60};
  encoder.barcode(EAN13, 'ean13', bars).newline();
  encoder.barcode(CODE128, 'code128', bars).newline();
  encoder.barcode(CODE39, 'code39', bars).newline();
  encoder.qrcode(QR, 2, 6, 'm').newline();
  encoder.pulse().cut();
  write(name, encoder.encode(), {
    paper,
    lines: ['KORVALIS', ...LINES],
    symbols: [{type: 'EAN-13', payload: EAN13}, {type: 'CODE-128', payload: CODE128},
              {type: 'CODE-39', payload: CODE39}, {type: 'QR-Code', payload: QR}],
  });
}

// receiptline: one document, its ESC/POS and its SVG.
const document = [
  '^^^KORVALIS',
  ...LINES.map((line) => line.replace(/ (\d+,\d+ €)$/, ' | $1')),
  '',
  `{code:${EAN13}; option:ean,hri}`,
  `{code:${CODE128}; option:code128,2,72,hri}`,
  `{code:${CODE39}; option:code39,2,72,hri}`,
  `{code:${QR}; option:qrcode,6,m}`,
  '=',
].join('\n') + '\n';
const settings = {cpl: 48, encoding: 'multilingual'};
write('receiptline-80',
      Buffer.from(receiptline.transform(document, {...settings, command: 'escpos'}), 'binary'), {
        paper: 80,
        lines: ['KORVALIS', ...LINES],
        symbols: [{type: 'EAN-13', payload: EAN13}, {type: 'CODE-128', payload: CODE128},
                  {type: 'CODE-39', payload: CODE39}, {type: 'QR-Code', payload: QR}],
      },
      receiptline.transform(document, {...settings, command: 'svg'}));
