#include "reports/clinical/ReportPdf.h"

namespace fendral::reports::report {

// The shared report style sheet: page, box and body rules and the class vocabulary of the
// helmet and scoliosis report markup, later rules overriding earlier ones.
QString baseCss()
{
    static const QString css = QString::fromUtf8(
        R"css(@page{size: A4 portrait; margin: 0}
        *{box-sizing: border-box; margin: 0; padding: 0}
        body{font-family: Arial, Helvetica, sans-serif; color: #334155; background: #fff; font-size: 10px; -webkit-print-color-adjust: exact; print-color-adjust: exact}
        .hdr{display: flex; align-items: center; padding: 4mm 6mm 3mm; border-bottom: 0.6mm solid #1e293b; gap: 3.5mm}
        .hdr-logo{display: flex; flex-direction: column; align-items: center; justify-content: center; min-width: 16mm}
        .hdr-logo img{width: 14mm; height: 14mm; object-fit: contain; display: block}
        .hdr-logo-word{font-size: 7.5px; font-weight: 800; color: #282e69; text-align: center; margin-top: 1mm; letter-spacing: 0.9px; text-transform: uppercase; line-height: 1}
        .hdr-mid{flex: 1; padding-left: 3mm}
        .hdr-title{font-size: 16px; font-weight: 900; color: #0f172a; letter-spacing: 0.3px; line-height: 1.1}
        .hdr-sub{font-size: 8px; color: #64748b; margin-top: 1.5mm}
        .hdr-badge{background: #1e293b; color: #fff; padding: 2mm 3.5mm; text-align: center; min-width: 26mm}
        .hdr-badge-lbl{font-size: 7px; opacity: 0.7; text-transform: uppercase; letter-spacing: 0.5px}
        .hdr-badge-val{font-size: 10px; font-weight: 900; margin-top: 0.5mm}
        .sbar, .views-page-title, .guide-title{background: #1e293b; color: #fff; font-size: 9px; font-weight: 800; text-transform: uppercase; letter-spacing: 0.6px; padding: 2mm 6mm; margin: 2mm 0 2mm}
        .page .sbar, .views-page-title, .guide-title{margin: 0 -6mm 2.5mm}
        .page .sbar + .sec, .sec{padding: 0 6mm 2mm}
        .page .sec{padding: 0 0 3mm}
        .top-row{display: grid; grid-template-columns: 92mm 1fr; gap: 3mm; padding: 3mm 6mm 2mm}
        .box{border: 1px solid #e2e8f0}
        .box-hdr{background: #1e293b; color: #fff; font-size: 8px; font-weight: 700; text-transform: uppercase; letter-spacing: 0.5px; padding: 1.6mm 3mm}
        .pat-grid{display: grid; grid-template-columns: 1fr 1fr}
        .pf{padding: 1.4mm 3mm; border-bottom: 1px solid #f1f5f9}
        .pf:nth-child(odd){border-right: 1px solid #f1f5f9}
        .pf-lbl{font-size: 7px; font-weight: 700; color: #64748b; text-transform: uppercase; letter-spacing: 0.3px}
        .pf-val{font-size: 9px; color: #0f172a; margin-top: 0.3mm}
        .rs-panel{border-top: 1.1mm solid #94a3b8; padding: 2mm 3mm 2.2mm; display: flex; flex-direction: column; gap: 1.4mm}
        .rs-klass{font-size: 12px; font-weight: 900; letter-spacing: 0.3px; text-transform: uppercase}
        .rs-vals{display: flex; flex-wrap: wrap; gap: 1.5mm 4mm; align-items: baseline}
        .rs-val{font-size: 8px; color: #64748b; white-space: nowrap}
        .rs-val b{font-size: 11px; font-weight: 900; color: #0f172a; margin-right: 0.8mm}
        .rs-narr{font-size: 8px; color: #334155; line-height: 1.55}
        .rs-narr b{color: #0f172a}
        .rs-src{font-size: 7px; color: #64748b; line-height: 1.45; border-top: 1px solid #f1f5f9; padding-top: 1.2mm}
        .rs-src b{color: #0f766e}
        .mcard-row{display: grid; grid-template-columns: repeat(4, 1fr); gap: 2mm; padding: 0 6mm 2mm}
        .mcard-row.six{grid-template-columns: repeat(3, 1fr); padding: 0}
        .mcard{border: 1px solid #e2e8f0; border-left: 3px solid #94a3b8; padding: 2mm 2.5mm; background: #fff; break-inside: avoid; page-break-inside: avoid}
        .mcard.ok{border-left-color: #16a34a}
        .mcard.warn{border-left-color: #d97706}
        .mcard.bad{border-left-color: #dc2626}
        .mcard.neu{border-left-color: #94a3b8}
        .mcard-title{font-size: 7px; font-weight: 700; color: #64748b; text-transform: uppercase; letter-spacing: 0.4px; border-bottom: 1px solid #f1f5f9; padding-bottom: 1mm; margin-bottom: 1mm}
        .mcard-body{display: flex; align-items: baseline; gap: 1mm; flex-wrap: wrap}
        .mv{font-size: 12px; font-weight: 900; color: #0f172a}
        .munit{font-size: 8.5px; color: #64748b; font-weight: 700}
        .mnote{font-size: 7px; color: #64748b; margin-left: auto}
        .chip{color: #fff; font-size: 7px; font-weight: 700; padding: 0.6mm 2mm; border-radius: 2mm; display: inline-block; white-space: nowrap; vertical-align: middle}
        .clin-box{border: 1px solid #e2e8f0; break-inside: avoid; page-break-inside: avoid}
        .keep-together{break-inside: avoid; page-break-inside: avoid}
        .clin-tbl{width: 100%; border-collapse: collapse; font-size: 8px}
        .clin-tbl th{background: #334155; color: #fff; padding: 1.2mm 2mm; font-size: 7px; font-weight: 700; text-transform: uppercase; letter-spacing: 0.3px; border: 1px solid #475569; text-align: left}
        .clin-tbl td{border: 1px solid #e2e8f0; padding: 1.2mm 2mm; vertical-align: middle; line-height: 1.5}
        .clin-tbl td.metric-name{font-weight: 700; color: #334155; width: 34mm}
        .clin-tbl td.ref{color: #64748b; font-size: 7px}
        .clin-tbl td.num{text-align: right}
        .clin-val{font-weight: 800; color: #0f172a; margin-right: 1.5mm}
        .clin-note{padding: 2mm 3mm; font-size: 8px; line-height: 1.6; color: #334155; border-top: 1px solid #f1f5f9; background: #f8fafc}
        .clin-note b{color: #0f172a}
        .two-col{display: grid; grid-template-columns: 1fr 1fr; gap: 3mm}
        .views-page, .page{page-break-before: always; padding: 0 6mm 4mm}
        .views-grid2{display: grid; grid-template-columns: 1fr 1fr; gap: 3mm}
        .mi{display: flex; flex-direction: column; align-items: center; break-inside: avoid; page-break-inside: avoid}
        .mi img{width: 100%; height: 58mm; object-fit: contain; border: 1px solid #e2e8f0; background: #fff}
        .mi-placeholder{width: 100%; height: 58mm; border: 1px dashed #cbd5e1; background: #f8fafc; display: flex; align-items: center; justify-content: center; font-size: 7px; color: #94a3b8}
        .mi-lbl{font-size: 8px; font-weight: 600; text-align: center; margin-top: 1mm; color: #64748b; text-transform: uppercase}
        .charts-grid{display: grid; grid-template-columns: 1fr 1fr; gap: 3mm; margin-top: 3mm}
        .chart-card{border: 1px solid #e2e8f0; padding: 2mm 2.5mm 2mm; background: #fff; break-inside: avoid; page-break-inside: avoid}
        .chart-title{font-size: 8.5px; font-weight: 800; color: #0f172a; text-transform: uppercase; letter-spacing: 0.3px}
        .chart-sub{font-size: 7px; color: #64748b; margin-top: 0.5mm; line-height: 1.4}
        .chart-svg{display: block; width: 100%; height: 78mm; margin-top: 1.2mm}
        .chart-empty{font-size: 8px; color: #94a3b8; padding: 6mm 2mm; text-align: center; border: 1px dashed #cbd5e1; background: #f8fafc}
        .steps{display: grid; grid-template-columns: repeat(4, 1fr); gap: 1.5mm}
        .step{border: 1px solid #e2e8f0; padding: 1.5mm 2mm; font-size: 7.5px; display: flex; gap: 1.5mm; align-items: center}
        .step .dot{width: 3mm; height: 3mm; border-radius: 50%; background: #cbd5e1; flex-shrink: 0}
        .step.done .dot{background: #16a34a}
        .step.done{color: #0f172a}
        .pre{font-family: Consolas, "Courier New", monospace; font-size: 7.5px; white-space: pre-wrap; background: #f8fafc; border: 1px solid #e2e8f0; padding: 2mm 3mm; line-height: 1.5; color: #334155}
        .guide-page{page-break-before: always; padding: 0 6mm 4mm}
        .gtbl{width: 100%; border-collapse: collapse; font-size: 7.5px}
        .gtbl th{background: #334155; color: #fff; padding: 1.2mm 2mm; font-size: 7px; font-weight: 700; text-transform: uppercase; letter-spacing: 0.3px; border: 1px solid #475569; text-align: left}
        .gtbl td{border: 1px solid #e2e8f0; padding: 1.1mm 2mm; vertical-align: top; line-height: 1.45}
        .gtbl td.abbr{font-weight: 800; color: #0f172a; white-space: nowrap}
        .gtbl td.full{font-weight: 600; color: #334155}
        .gtbl td.refcell{color: #475569}
        .guide-block{border: 1px solid #e2e8f0; margin-top: 3mm; break-inside: avoid; page-break-inside: avoid}
        .guide-block-hdr{background: #334155; color: #fff; font-size: 7.5px; font-weight: 700; text-transform: uppercase; letter-spacing: 0.4px; padding: 1.5mm 3mm}
        .guide-block.warn{border-color: #f59e0b}
        .guide-block.warn .guide-block-hdr{background: #b45309}
        .guide-block-body{padding: 2mm 3mm; font-size: 8px; line-height: 1.6; color: #334155}
        .guide-tail{break-inside: avoid; page-break-inside: avoid}
        .rep-footer{margin-top: 3mm; padding-top: 2mm; border-top: 1px solid #e2e8f0; font-size: 7px; color: #94a3b8; text-align: center; line-height: 1.5}
        .clinic-logo-stamp{position: fixed; right: 7mm; bottom: 5mm; z-index: 9999; display: flex; flex-direction: column; align-items: flex-end; gap: 0.8mm; max-width: 28mm; pointer-events: none}
        .clinic-logo-stamp img{max-width: 26mm; max-height: 12mm; object-fit: contain; display: block}
        .clinic-logo-stamp .clinic-logo-name{font-size: 7px; font-weight: 700; color: #475569; text-align: right}
        .views-grid3{display: grid; grid-template-columns: 1fr 1fr 1fr; gap: 2.5mm}
        .views-grid3 .mi img, .views-grid3 .mi-placeholder{height: 46mm}
        .legend-row{display: flex; gap: 2mm; align-items: center; justify-content: center; font-size: 7.5px; color: #64748b; margin-top: 1.5mm}
        .lg{width: 8mm; height: 2.5mm; display: inline-block; border: 1px solid #cbd5e1}
        .lg.neg{background: #d13630}
        .lg.mid{background: #dbdee3}
        .lg.pos{background: #2e73e0}
        .map-card{margin-top: 3mm}
        .map-img{display: block; width: 100%; height: 70mm; object-fit: fill; margin-top: 1.2mm; border: 1px solid #e2e8f0; image-rendering: pixelated}
        .map-axis{display: flex; justify-content: space-between; font-size: 7px; color: #64748b; margin-top: 0.6mm}
        .src{font-size: 6.5px; font-weight: 700; color: #475569; background: #e2e8f0; border-radius: 1.5mm; padding: 0.2mm 1.4mm}
        .src.rx{color: #fff; background: #0f766e}
        .muted{color: #94a3b8; font-size: 7px}
        .clin-tbl tr.off td{color: #94a3b8; text-decoration: line-through}
        .swatch{display: inline-block; width: 3mm; height: 3mm; border: 1px solid #94a3b8; vertical-align: middle}
        )css");
    return css;
}

} // namespace fendral::reports::report
