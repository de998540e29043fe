// bandhost's reader of page documents. It runs in a script world of its own, so page
// scripts neither see it nor change the DOM functions it calls. One call reads the top
// document and its frames (one level); another writes one element's content, which the
// host has already taken into its own copy of the document, so nothing is read back.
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
    const kKeptReads = 16;
    const state = globalThis.__bandhostPageReader ||
                  (globalThis.__bandhostPageReader = {reads: new Map(), seen: new WeakSet(), parts: new Map()});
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
        const a = element.attributes;
        return element.namespaceURI === kHtml && element.localName === 'a' && a.length === 2 &&
               a[0].name === 'title' && a[0].value === 'Ligar via corvane' && a[1].name === 'href' &&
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
            state.reads.set(readId, {doc: doc, refs: read.refs});
            while (state.reads.size > kKeptReads) {
                state.reads.delete(state.reads.keys().next().value);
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

    // A big content comes in parts, each in a call of its own; the write takes them.
    function append() {
        const parts = state.parts.get(request.writeKey) || [];
        parts.push(request.html);
        state.parts.set(request.writeKey, parts);
        return {appended: true};
    }

    function write() {
        let html = request.html;
        const parts = state.parts.get(request.writeKey);
        if (parts) {
            parts.push(html);
            html = parts.join('');
            state.parts.delete(request.writeKey);
        }
        const read = state.reads.get(request.readId);
        // Gone when the page changed since: the write belongs to a document no longer shown.
        if (!read || !read.doc.defaultView) {
            return {written: false};
        }
        const element = read.refs[request.element];
        if (!element || !element.isConnected || element.ownerDocument !== read.doc) {
            return {written: false};
        }
        element.innerHTML = html;
        // The elements the write replaced are kept by nothing else; letting go of them
        // here frees the old content (a whole page, for a marked body). The places of the
        // others stay as the host numbers them.
        read.refs = Array.prototype.map.call(read.refs, e => e.isConnected ? e : null);
        return {written: true};
    }

    try {
        if (request.op === 'frames') {
            return JSON.stringify({frames: readFrames(true)});
        }
        if (request.op === 'append') {
            return JSON.stringify(append());
        }
        return JSON.stringify(request.op === 'write' ? write() : read());
    } catch (e) {
        return JSON.stringify({problem: String(e)});
    }
})
