// bandhost's reader of page documents. It runs in a script world of its own, so page
// scripts neither see it nor change the DOM functions it calls. One call reads the top
// document and its frames (one level); another puts call links into a document read
// before, each around its text where it stands, which the host has already taken into
// its own copy of the document, so nothing is read back.
// The host wants elements serialised with HTML tag names in upper case, except the call
// links the page marker writes, which keep the form it wrote them in so that a marked
// page is still recognised. For an HTML document the engine's own serialiser gives the
// markup and the host puts it into that form (the walk below takes a script ten times
// as long on a big page); other documents, and any the host could not follow, are
// walked here.
(function (request) {
    'use strict';
    const kHtml = 'http://www.w3.org/1999/xhtml';
    const kVoid = new Set(['area', 'base', 'basefont', 'bgsound', 'br', 'col', 'embed', 'frame', 'hr', 'img',
                           'input', 'keygen', 'link', 'meta', 'param', 'source', 'track', 'wbr']);
    const kRawText = new Set(['style', 'script', 'xmp', 'iframe', 'noembed', 'noframes', 'plaintext', 'noscript']);
    const kLinkTitle = 'Ligar via corvane';
    // Each document keeps its latest read (its elements as the host numbers them) for
    // as long as the document lives, however many frames the page has; the read numbers
    // lead to their documents without holding them.
    const state = globalThis.__bandhostPageReader ||
                  (globalThis.__bandhostPageReader = {reads: new WeakMap(), docs: new Map(), seen: new WeakSet()});
    // The host hands every read a range of numbers of its own, so that a write meant
    // for a document read earlier never matches a read of the document shown now.
    let nextRead = request.readBase;

    class TooLarge extends Error {}
    // One budget for everything a call returns, so that many frames cannot add up to
    // more than one big page.
    let remainingText = request.maxText;

    function escapeText(s) {
        return s.replace(/[&<>\u00A0]/g,
                         c => c === '&' ? '&amp;' : c === '<' ? '&lt;' : c === '>' ? '&gt;' : '&nbsp;');
    }
    function escapeAttribute(s) {
        return s.replace(/[&"\u00A0]/g, c => c === '&' ? '&amp;' : c === '"' ? '&quot;' : '&nbsp;');
    }
    // The escaping the page marker uses inside its single-quoted attributes.
    function escapeMarkerAttribute(s) {
        return s.replace(/[&<>"']/g, c => ({'&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;'})[c]);
    }
    function isMarkerLink(element) {
        if (element.localName !== 'a' || element.namespaceURI !== kHtml) {
            return false;  // the attributes of the many other elements are not looked at
        }
        const a = element.attributes;
        return a.length === 2 && a[0].name === 'title' && a[0].value === kLinkTitle && a[1].name === 'href' &&
               a[1].value.startsWith('tel://');
    }
    // ASCII letters only, as the DOM upper-cases an HTML element's name.
    function tagOf(element) {
        return element.namespaceURI === kHtml ? element.tagName.replace(/[a-z]+/g, s => s.toUpperCase())
                                              : element.tagName;
    }

    // Iterative, so that a page nested a hundred thousand deep cannot exhaust the stack.
    function serialise(doc) {
        const pieces = [];
        const records = [];
        const refs = [];
        let length = 0;
        function put(s) {
            pieces.push(s);
            length += s.length;
            if (length > remainingText) {
                throw new TooLarge('page text over ' + request.maxText + ' characters');
            }
        }
        const ENTER = 0, LEAVE = 1;
        const work = doc.documentElement ? [[ENTER, doc.documentElement, -1]] : [];
        while (work.length > 0) {
            const item = work.pop();
            if (item[0] === LEAVE) {
                const record = records[item[1]];
                record[6] = length;
                put(item[2]);
                record[7] = length;
                continue;
            }
            const node = item[1];
            const parent = item[2];
            switch (node.nodeType) {
                case Node.ELEMENT_NODE: {
                    if (records.length >= request.maxElements) {
                        throw new TooLarge('page over ' + request.maxElements + ' elements');
                    }
                    const index = records.length;
                    const tag = tagOf(node);
                    const html = node.namespaceURI === kHtml;
                    let extra = null;
                    if (html && node.localName === 'meta') {
                        extra = node.getAttribute('content') || '';
                    } else if (html && node.localName === 'link') {
                        extra = node.getAttribute('type') || '';
                    }
                    const record = [tag, node.getAttribute('name') || '', node.getAttribute('id') || '', parent,
                                    length, 0, 0, 0, extra];
                    records.push(record);
                    refs.push(node);
                    const marker = isMarkerLink(node);
                    if (marker) {
                        put("<a title='Ligar via corvane' href='" + escapeMarkerAttribute(node.attributes[1].value) +
                            "'>");
                    } else {
                        let open = '<' + tag;
                        for (const attribute of node.attributes) {
                            open += ' ' + attribute.name + '="' + escapeAttribute(attribute.value) + '"';
                        }
                        put(open + '>');
                    }
                    record[5] = length;
                    if (html && kVoid.has(node.localName)) {
                        record[6] = length;
                        record[7] = length;
                        break;
                    }
                    work.push([LEAVE, index, marker ? '</a>' : '</' + tag + '>']);
                    const container = html && node.localName === 'template' ? node.content : node;
                    for (let child = container.lastChild; child !== null; child = child.previousSibling) {
                        work.push([ENTER, child, index]);
                    }
                    break;
                }
                case Node.TEXT_NODE:
                case Node.CDATA_SECTION_NODE: {
                    const holder = node.parentNode;
                    const raw = holder !== null && holder.namespaceURI === kHtml && kRawText.has(holder.localName);
                    put(raw ? node.data : escapeText(node.data));
                    break;
                }
                case Node.COMMENT_NODE:
                    put('<!--' + node.data + '-->');
                    break;
                case Node.PROCESSING_INSTRUCTION_NODE:
                    put('<?' + node.target + ' ' + node.data + '>');
                    break;
                default:
                    break;
            }
        }
        return {text: pieces.join(''), records: records, refs: refs};
    }

    // The engine's markup of an HTML document and its elements in document order (which
    // is the markup's order, template contents left out). The host makes the element
    // records from the markup and checks them against the count and the body's place.
    function markup(doc) {
        const text = doc.documentElement.outerHTML;
        if (text.length > remainingText) {
            throw new TooLarge('page text over ' + request.maxText + ' characters');
        }
        const refs = doc.querySelectorAll('*');
        if (refs.length > request.maxElements) {
            throw new TooLarge('page over ' + request.maxElements + ' elements');
        }
        return {text: text, refs: refs};
    }

    function describe(doc) {
        state.seen.add(doc);
        try {
            const root = doc.documentElement;
            const byMarkup = !request.walk && doc.contentType === 'text/html' && root !== null &&
                             root.namespaceURI === kHtml && root.localName === 'html';
            const read = byMarkup ? markup(doc) : serialise(doc);
            remainingText -= read.text.length;
            const readId = nextRead++;
            const before = state.reads.get(doc);
            if (before) {
                state.docs.delete(before.readId);
            }
            state.reads.set(doc, {readId: readId, refs: read.refs});
            state.docs.set(readId, new WeakRef(doc));
            for (const [id, ref] of state.docs) {
                if (ref.deref() === undefined) {
                    state.docs.delete(id);
                }
            }
            const description = {
                readId: readId,
                address: doc.URL,
                complete: doc.readyState === 'complete',
                text: read.text,
                body: doc.body ? Array.prototype.indexOf.call(read.refs, doc.body) : -1,
            };
            if (byMarkup) {
                description.elementCount = read.refs.length;
            } else {
                description.elements = read.records;
            }
            return description;
        } catch (e) {
            if (e instanceof TooLarge) {
                return {address: doc.URL, problem: e.message};
            }
            throw e;
        }
    }

    function frameAddress(frameWindow) {
        for (const element of document.querySelectorAll('iframe, frame')) {
            if (element.contentWindow === frameWindow) {
                return element.src || '';
            }
        }
        return '';
    }

    // The frames, or only those whose document was not read before (a frame that loaded
    // after the page, or loaded again).
    function readFrames(onlyNew) {
        const frames = [];
        for (let i = 0; i < window.frames.length && i < request.maxFrames; ++i) {
            const frameWindow = window.frames[i];
            let doc = null;
            try {
                doc = frameWindow.document;  // refused for a frame from another site
            } catch (e) {
                doc = null;
            }
            if (onlyNew && (!doc || state.seen.has(doc) || doc.readyState !== 'complete')) {
                continue;
            }
            frames.push(doc ? {address: doc.URL, document: describe(doc)}
                            : {address: frameAddress(frameWindow), document: null});
        }
        return frames;
    }

    function read() {
        const top = describe(document);
        return {top: top, frames: readFrames(false)};
    }

    // The own content of an element as the host counts it: its child nodes in order,
    // with the call links among them opened (a link put in changes no place around it).
    function ownNodes(element, visit) {
        for (let node = element.firstChild; node !== null; node = node.nextSibling) {
            if (node.nodeType === Node.ELEMENT_NODE && isMarkerLink(node)) {
                ownNodes(node, visit);
            } else {
                visit(node);
            }
        }
    }
    function insideMarkerLink(node) {
        for (let at = node.parentNode; at !== null; at = at.parentNode) {
            if (at.nodeType === Node.ELEMENT_NODE && isMarkerLink(at)) {
                return true;
            }
        }
        return false;
    }
    function containsMarkerLink(node) {
        return node.nodeType === Node.ELEMENT_NODE &&
               (isMarkerLink(node) || Array.prototype.some.call(node.querySelectorAll('a'), isMarkerLink));
    }
    function makeLink(doc, digits) {
        const link = doc.createElementNS(kHtml, 'a');
        link.setAttribute('title', kLinkTitle);
        link.setAttribute('href', 'tel://' + digits);
        return link;
    }

    // Wraps the range [offset, offset + expected.length) of the element's own text in a
    // link, when it lies in one text node and still reads expected.
    function placeInText(element, texts, offset, expected, digits) {
        let low = 0, high = texts.length - 1;
        while (low < high) {  // the last text node starting at or before offset
            const middle = (low + high + 1) >> 1;
            if (texts[middle].start <= offset) {
                low = middle;
            } else {
                high = middle - 1;
            }
        }
        const entry = texts[low];
        if (!entry || entry.start > offset) {
            return false;
        }
        const node = entry.node;
        const at = offset - entry.start;
        if (node.parentNode === null || insideMarkerLink(node) ||
            node.data.substring(at, at + expected.length) !== expected) {
            return false;
        }
        const shown = at > 0 ? node.splitText(at) : node;
        if (shown.data.length > expected.length) {
            shown.splitText(expected.length);
        }
        const link = makeLink(element.ownerDocument, digits);
        shown.parentNode.insertBefore(link, shown);
        link.appendChild(shown);
        return true;
    }

    // Wraps the nodes between a number comment and its closing comment in a link.
    function placeBetween(element, comments, opening, closing, digits) {
        const first = comments[opening];
        const last = comments[closing];
        if (!first || !last || first.parentNode !== last.parentNode || insideMarkerLink(first) ||
            !first.data.startsWith(' sphoneid telnr="') || last.data !== ' sphoneid ') {
            return false;
        }
        const between = [];
        for (let node = first.nextSibling; node !== last; node = node.nextSibling) {
            if (node === null || containsMarkerLink(node)) {
                return false;  // not in order, or a link already: never one inside another
            }
            between.push(node);
        }
        const link = makeLink(element.ownerDocument, digits);
        first.parentNode.insertBefore(link, last);
        for (const node of between) {
            link.appendChild(node);
        }
        return true;
    }

    // Puts the host's links into a document it read: only links, each where its text
    // stands, so the page keeps its nodes, listeners and what the user typed. A link
    // whose text is no longer where it was read is passed over.
    function place() {
        const ref = state.docs.get(request.readId);
        const doc = ref ? ref.deref() : undefined;
        const read = doc ? state.reads.get(doc) : undefined;
        // Gone when the page changed since: the links belong to a document no longer shown.
        if (!read || read.readId !== request.readId || !doc.defaultView) {
            return {written: false};
        }
        const placements = JSON.parse(request.data);
        const byElement = new Map();
        for (const placement of placements) {
            const list = byElement.get(placement[0]) || [];
            list.push(placement);
            byElement.set(placement[0], list);
        }
        let skipped = 0;
        const passedOver = [];  // the first few, for the host's trace
        for (const [index, list] of byElement) {
            const element = read.refs[index];
            if (!element || !element.isConnected || element.ownerDocument !== doc ||
                element.namespaceURI !== kHtml) {
                skipped += list.length;
                passedOver.push(list[0]);
                continue;
            }
            const texts = [];
            const comments = [];
            let length = 0;
            ownNodes(element, node => {
                if (node.nodeType === Node.TEXT_NODE || node.nodeType === Node.CDATA_SECTION_NODE) {
                    texts.push({node: node, start: length});
                    length += node.data.length;
                } else if (node.nodeType === Node.COMMENT_NODE) {
                    comments.push(node);
                }
            });
            // The last first: a link put in leaves the places before it as they were.
            for (let i = list.length - 1; i >= 0; --i) {
                const p = list[i];
                const done = p[1] === 'pair' ? placeBetween(element, comments, p[2], p[3], p[4])
                                             : placeInText(element, texts, p[2], p[3], p[4]);
                if (!done) {
                    ++skipped;
                    if (passedOver.length < 4) {
                        passedOver.push(p);
                    }
                }
            }
        }
        return {written: true, skipped: skipped, passedOver: passedOver};
    }

    // A reading goes back as "<length of the header>:<header><texts>": the header
    // describes the documents, each with the length of its text in place of the text,
    // and the texts follow it in the same order, as they are. Escaping a big page into
    // JSON, and the host reading it out again, took longer than the rest of the reading.
    function withTexts(answer) {
        const texts = [];
        const takeText = description => {
            if (description && typeof description.text === 'string') {
                description.textLength = description.text.length;
                texts.push(description.text);
                delete description.text;
            }
        };
        takeText(answer.top);
        for (const frame of answer.frames) {
            takeText(frame.document);
        }
        const header = JSON.stringify(answer);
        return header.length + ':' + header + texts.join('');
    }

    try {
        if (request.op === 'place') {
            return JSON.stringify(place());
        }
        return withTexts(request.op === 'frames' ? {frames: readFrames(true)} : read());
    } catch (e) {
        return JSON.stringify({problem: String(e)});
    }
})
