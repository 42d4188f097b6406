.pragma library

// Size and place of the tour card beside its target, as pure functions of rectangles
// ({x, y, width, height}) so that they can be checked outside a scene.

var kMargin = 24

function baseWidth(parentWidth) {
    if (!(parentWidth > 0))
        return 360
    return Math.max(360, Math.min(460, Math.round(0.24 * parentWidth)))
}

function cardWidth(parentWidth, footerWidth) {
    var wanted = Math.max(baseWidth(parentWidth), footerWidth + 32)
    return Math.max(240, Math.min(wanted, parentWidth - 2 * kMargin))
}

function clampX(x, width, parentWidth) {
    return Math.max(kMargin, Math.min(x, parentWidth - width - kMargin))
}

function clampY(y, height, parentHeight) {
    return Math.max(kMargin, Math.min(y, parentHeight - height - kMargin))
}

function overlapArea(ax, ay, aw, ah, r) {
    var w = Math.min(ax + aw, r.x + r.width) - Math.max(ax, r.x)
    var h = Math.min(ay + ah, r.y + r.height) - Math.max(ay, r.y)
    return w > 0 && h > 0 ? w * h : 0
}

function contains(r, px, py) {
    return px >= r.x && px <= r.x + r.width && py >= r.y && py <= r.y + r.height
}

// The card's top-left corner for a card of (width, height) in a parent of (pw, ph).
function place(anchor, width, height, pw, ph, avoid) {
    var m = kMargin
    avoid = avoid || []
    var anchored = anchor && anchor.width > 0 && anchor.height > 0
    if (!anchored)
        return { x: Math.round((pw - width) / 2), y: Math.round((ph - height) / 2) }
    var big = anchor.width > 0.45 * pw && anchor.height > 0.45 * ph
    var left = anchor.x, top = anchor.y, right = anchor.x + anchor.width, bottom = anchor.y + anchor.height
    var centreX = left + anchor.width / 2, centreY = top + anchor.height / 2

    var px
    if (right + m + width + m <= pw)
        px = right + m
    else if (left - width - m >= m)
        px = left - width - m
    else if (big)
        px = clampX(right - width - m, width, pw)
    else
        px = clampX(centreX - width / 2, width, pw)
    var py
    if (big)
        py = clampY(bottom - height - m, height, ph)
    else if (bottom + m + height + m <= ph)
        py = bottom + m
    else if (top - height - m >= m)
        py = top - height - m
    else
        py = clampY(centreY - height / 2, height, ph)

    var candidates = [[px, py]]
    var obstacles = avoid.slice()
    if (big) {
        var b = bottom - height - m
        for (var i = 0; i < avoid.length; ++i) {
            candidates.push([avoid[i].x - width - m, b])
            candidates.push([avoid[i].x + avoid[i].width + m, b])
        }
        var l = left + m, r = right - width - m, t = top + m
        candidates.push([l, b], [r, t], [l, t], [left + (anchor.width - width) / 2, b])
    } else {
        obstacles.push({ x: left - 12, y: top - 12, width: anchor.width + 24, height: anchor.height + 24 })
        var home = null
        for (var j = 0; j < avoid.length; ++j) {
            if (contains(avoid[j], centreX, centreY)) {
                home = avoid[j]
                break
            }
        }
        var xs = [right + m, left - width - m]
        if (home)
            xs.push(home.x - width - m, home.x + home.width + m)
        xs.push(centreX - width / 2)
        var ys = [centreY - height / 2, bottom + m, top - height - m]
        for (var xi = 0; xi < xs.length; ++xi)
            for (var yi = 0; yi < ys.length; ++yi)
                candidates.push([xs[xi], ys[yi]])
    }

    var best = null, bestCost = -1
    for (var c = 0; c < candidates.length; ++c) {
        var cx = clampX(candidates[c][0], width, pw)
        var cy = clampY(candidates[c][1], height, ph)
        var cost = 0
        for (var o = 0; o < obstacles.length; ++o)
            cost += overlapArea(cx, cy, width, height, obstacles[o])
        if (best === null || cost < bestCost) {
            best = { x: cx, y: cy }
            bestCost = cost
        }
        if (cost === 0)
            break
    }
    return { x: Math.round(best.x), y: Math.round(best.y) }
}
