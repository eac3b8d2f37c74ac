// Plays one seat of a whole game against spades-server with the reference Socket.IO client and prints
// every server message and every request it sends, one JSON object a line, for the C++ test to judge:
//
//   {"ev":"<en>","data":{...}}                 a server message ("res"), decoded
//   {"ev":"sent","en":"<en>","data":{...}}     a request, before it goes out
//   {"ev":"error","en":..,"message":..}        an error answer (then exit 2)
//   {"ev":"result",...}                        the last line after the own "leaveTable" answer (exit 0)
//   {"ev":"fail","why":..}                     anything unexpected (exit 1)
//
//   node play_game.js <node_modules dir> <port> <variant> <rounds> <device id> <joker 0|1> [key iv]
//
// It logs in as a guest, joins the listed table of <variant> with <rounds> rounds, bids and plays its
// own cards by the rules, and leaves right after "userWinner".
'use strict';
const path = require('path');
const crypto = require('crypto');

const [modules, port, variant, roundsText, deviceId, jokerText, key, iv] = process.argv.slice(2);
const rounds = Number(roundsText);
const joker = jokerText === '1';
const encrypted = key !== undefined;
const { io } = require(path.join(modules, 'socket.io-client'));

const print = (o) => process.stdout.write(JSON.stringify(o) + '\n');
const fail = (why) => {
  print({ ev: 'fail', why });
  process.exit(1);
};
setTimeout(() => fail('the game did not end within 40 s'), 40000).unref();

const encrypt = (text) => {
  const c = crypto.createCipheriv('aes-256-cbc', Buffer.from(key, 'ascii'), Buffer.from(iv, 'ascii'));
  return Buffer.concat([c.update(text, 'utf8'), c.final()]).toString('base64');
};
const decrypt = (b64) => {
  const d = crypto.createDecipheriv('aes-256-cbc', Buffer.from(key, 'ascii'), Buffer.from(iv, 'ascii'));
  return Buffer.concat([d.update(Buffer.from(b64, 'base64')), d.final()]).toString('utf8');
};

// ---- Cards -----------------------------------------------------------------------------------------
const suitOf = (card) => card.split('-')[0];
const rankOf = (card) => Number(card.split('-')[1]);
const SPADES = 'k';

// ---- State -----------------------------------------------------------------------------------------
let token = '';
let myId = '';
let mySeat = -1;
let hand = [];            // own cards, by name
let bids = {};            // seat -> bid, this round
let trick = [];           // cards of the open trick, in play order
let spadesBroken = false;
let sawWinner = false;
let results = 0;
let startChips = null;
let cardsSent = 0;

const socket = io(`http://127.0.0.1:${port}`, { transports: ['websocket'], reconnection: false });

const send = (en, data) => {
  print({ ev: 'sent', en, data });
  const envelope = { en, did: deviceId, token, data };
  socket.emit('req', encrypted ? { data: encrypt(JSON.stringify(envelope)) } : envelope);
};

// ---- Bidding: a bid the variant allows for this hand and the partner's bid ---------------------------
const estimate = () => {
  // Rough trick count: high cards plus long spades.
  const high = hand.filter((c) => rankOf(c) >= 13).length;
  const spades = hand.filter((c) => suitOf(c) === SPADES).length;
  return high + Math.max(0, spades - 3);
};

const chooseBid = () => {
  const spades = hand.filter((c) => suitOf(c) === SPADES).length;
  const ace = hand.includes('k-14');
  const partner = bids[(mySeat + 2) % 4];   // undefined: not bid yet
  const guess = Math.min(13, Math.max(1, estimate()));
  switch (variant) {
    case 'normal': {
      let cap = 13;
      if (partner !== undefined && partner > 0) cap = 13 - partner;
      if (!ace) cap = Math.min(cap, 12);
      return cap >= 1 ? Math.min(guess, cap) : -1;   // nothing left for a number: nil
    }
    case 'solo':
      return ace ? guess : Math.min(guess, 12);
    case 'whiz':
      // The number of spades; a short spade hand without the ace goes nil (0) instead.
      return !ace && spades <= 1 ? 0 : spades;
    case 'suicide':
      if (partner !== undefined && partner !== 0) return 0;
      if (partner === undefined && !ace && guess < 4) return 0;
      return Math.max(4, guess);
    default:
      fail(`no bid rule for ${variant}`);
  }
  return 0;
};

// ---- Playing: follow the led suit; no spade lead before spades are broken unless only spades left ----
const chooseCard = () => {
  let legal;
  if (trick.length > 0) {
    const led = suitOf(trick[0]);
    const follow = hand.filter((c) => suitOf(c) === led);
    if (follow.length > 0) {
      legal = follow;
    } else {
      // Void: trump with the lowest spade when there is one, so spades get broken.
      const spades = hand.filter((c) => suitOf(c) === SPADES);
      legal = spades.length > 0 ? spades : hand;
    }
  } else {
    const other = hand.filter((c) => suitOf(c) !== SPADES);
    legal = !spadesBroken && other.length > 0 ? other : hand;
  }
  // The highest card when it can win the trick on the led suit, otherwise the lowest.
  const sorted = [...legal].sort((a, b) => rankOf(a) - rankOf(b));
  const ledSuit = trick.length > 0 ? suitOf(trick[0]) : null;
  const trumped = trick.some((c) => suitOf(c) === SPADES) && ledSuit !== SPADES;
  const best = trick.filter((c) => suitOf(c) === ledSuit).reduce((m, c) => Math.max(m, rankOf(c)), 0);
  const top = sorted[sorted.length - 1];
  if (!trumped && ledSuit !== null && suitOf(top) === ledSuit && rankOf(top) > best) return top;
  return sorted[0];
};

// ---- Messages --------------------------------------------------------------------------------------
const onMessage = (m) => {
  if (!m || typeof m !== 'object' || typeof m.en !== 'string') fail('a message without "en"');
  if (m.status === 'error') {
    print({ ev: 'error', en: m.en, message: m.message });
    process.exit(2);
  }
  if (m.status !== 'success') fail(`status ${JSON.stringify(m.status)} on ${m.en}`);
  const d = m.data;
  print({ ev: m.en, data: d });
  switch (m.en) {
    case 'GAME_LOGIN':
      token = m.token;
      myId = d._id;
      startChips = d.chips;
      if (typeof token !== 'string' || token.length === 0) fail('login answer without a token');
      break;
    case 'tableList': {
      const entry = d.find((e) => e.gameType === variant && e.round === rounds);
      if (!entry) fail(`no listed ${variant} table with ${rounds} rounds`);
      send('selectTableAndJoin', {
        bv: entry.bv, gameType: 'solo', joker_deuces: joker, spades_deuce: true, totalRound: entry.round,
      });
      break;
    }
    case 'GT': {
      const own = d.pi.find((p) => p._id === myId);
      if (!own) fail('own seat missing from "GT"');
      mySeat = own.si;
      break;
    }
    case 'SDC': {
      const own = d.s.find((s) => s.si === mySeat);
      hand = [...own.cards];
      bids = {};
      trick = [];
      spadesBroken = false;
      break;
    }
    case 'BTS':
      if (d.nt === mySeat) send('selectedBid', { bid: chooseBid() });
      break;
    case 'selectedBid':
      bids[d.si] = d.bid;
      break;
    case 'UTS':
      if (d.nt === mySeat) {
        cardsSent += 1;
        send('throwCard', { card: chooseCard() });
      }
      break;
    case 'throwCard':
      trick.push(d.card);
      if (suitOf(d.card) === SPADES) spadesBroken = true;
      if (d.si === mySeat) {
        const at = hand.indexOf(d.card);
        if (at < 0) fail(`own card ${d.card} was not in the hand`);
        hand.splice(at, 1);
        print({ ev: 'hand', cards: hand.length });
      }
      break;
    case 'handWon':
      trick = [];
      break;
    case 'soloroundResult':
      results += 1;
      break;
    case 'userWinner':
      sawWinner = true;
      send('leaveTable', {});
      break;
    case 'leaveTable':
      if (d.uid === myId && d.si === undefined) {
        if (!sawWinner) fail('left the table before "userWinner"');
        print({ ev: 'result', seat: mySeat, startChips, chips: d.chips, rounds: results, cardsSent });
        socket.off('disconnect');
        socket.close();
        process.exit(0);
      }
      break;
    default:
      break;
  }
};

socket.on('connect', () => send('GAME_LOGIN', { ult: 'guest', DeviceId: deviceId }));
socket.on('res', (payload) => {
  let message;
  try {
    message = encrypted ? JSON.parse(decrypt(payload.data)) : payload;
  } catch (e) {
    fail('undecodable payload: ' + e.message);
  }
  onMessage(message);
});
socket.on('connect_error', (e) => fail('connect_error: ' + e.message));
socket.on('disconnect', (reason) => fail('disconnected: ' + reason));
