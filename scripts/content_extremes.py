#!/usr/bin/env python3
# Extremes over every numeric field of the City and the templates it uses: each (component
# type, field), at its first occurrence, and each object transform key of every file is set to
# 3e38, -3e38, -1, 0, 1e-40 and 1e9 in turn (every component of a vector), and the City is
# loaded and run for SWEEP_FRAMES frames (30) by the game's scenario runner. Counts refusals,
# clean runs, crashes (sanitizer reports, signals, no report) and hangs (240 s). Meant for the
# sanitizer build, a few minutes on six workers:
#   scripts/content_extremes.py build/asan/app/backstreets content 6 [MAX_RUNS [REGEX]]
import json, os, re, shutil, subprocess, sys, tempfile, concurrent.futures as cf
game, content, workers = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]), int(sys.argv[3])
limit = int(sys.argv[4]) if len(sys.argv) > 4 else 10**9
EXTREMES = [3e38, -3e38, -1, 0, 1e-40, 1e9]

def strip(t):
    out=[];i=0;n=len(t);ins=False
    while i<n:
        c=t[i]
        if ins:
            out.append(c)
            if c=='\\': out.append(t[i+1]); i+=2; continue
            if c=='"': ins=False
            i+=1; continue
        if c=='"': ins=True; out.append(c); i+=1; continue
        if t.startswith('//',i):
            j=t.find('\n',i); i=n if j<0 else j; continue
        if t.startswith('/*',i):
            j=t.find('*/',i); i=j+2; continue
        out.append(c); i+=1
    return ''.join(out)

def load(rel): return json.loads(strip(open(os.path.join(content, rel)).read()))

def isnum(v): return isinstance(v,(int,float)) and not isinstance(v,bool)
def numeric(v):
    if isnum(v): return True
    return isinstance(v,list) and len(v)>0 and all(isnum(x) or (isinstance(x,list) and all(isnum(y) for y in x)) for x in v)

templates_used=set()
def collect(rel):
    d=load(rel)
    targets={}
    def walk(o, path):
        if 'template' in o:
            templates_used.add(o['template'])
        for k in ('position','rotation','scale'):
            if k in o: targets.setdefault(('transform',k), path+[k])
        for ci,c in enumerate(o.get('components',[])):
            for k,v in c.items():
                if isinstance(v,str) and v.startswith('template:'): templates_used.add(v[9:])
                if isinstance(v,list):
                    for x in v:
                        if isinstance(x,str) and x.startswith('template:'): templates_used.add(x[9:])
                if k not in ('type','enabled') and numeric(v):
                    targets.setdefault((c['type'],k), path+['components',ci,k])
        for i,ch in enumerate(o.get('children',[])): walk(ch, path+['children',i])
    if 'objects' in d:
        for i,o in enumerate(d['objects']): walk(o,['objects',i])
    else: walk(d,[])
    return d,targets

files={}
d,t=collect('scenes/City.json'); files['scenes/City.json']=(d,t)
done=set()
while True:
    todo=[x for x in templates_used if x not in done]
    if not todo: break
    for name in todo:
        done.add(name)
        rel=f'templates/{name}.json'
        if os.path.exists(os.path.join(content,rel)):
            files[rel]=collect(rel)
jobs=[]
seen=set()
for rel,(d,targets) in files.items():
    for key,path in targets.items():
        # A component field once (its first file); an object's transform in every file.
        if key[0]!='transform' and key in seen: continue
        seen.add(key)
        for x in EXTREMES: jobs.append((rel,key,path,x))
pattern=re.compile(sys.argv[5]) if len(sys.argv)>5 else None
if pattern: jobs=[j for j in jobs if pattern.search(f'{j[0]} {j[1][0]}.{j[1][1]}')]
jobs=jobs[:limit]
print(f'{len(files)} files, {sum(len(t) for _,t in files.values())} fields, {len(jobs)} runs', flush=True)

def setall(v,x):
    if isnum(v): return x
    return [setall(e,x) for e in v]

SCENARIO=json.dumps({"scene":"City","seed":1,"steps":[{"frames":int(os.environ.get("SWEEP_FRAMES","30"))}]})
def run(job):
    rel,key,path,x=job
    work=tempfile.mkdtemp(prefix='sweep-')
    try:
        c=os.path.join(work,'content')
        os.makedirs(c)
        for e in os.listdir(content):
            if e in ('scenes','templates'): shutil.copytree(os.path.join(content,e), os.path.join(c,e))
            else: os.symlink(os.path.join(content,e), os.path.join(c,e))
        d=json.loads(json.dumps(files[rel][0]))
        node=d
        for p in path[:-1]: node=node[p]
        node[path[-1]]=setall(node[path[-1]],x)
        open(os.path.join(c,rel),'w').write(json.dumps(d))
        open(os.path.join(work,'s.json'),'w').write(SCENARIO)
        env=dict(os.environ, XDG_CACHE_HOME=os.path.join(work,'cache'), ASAN_OPTIONS='detect_leaks=0:abort_on_error=0', UBSAN_OPTIONS='halt_on_error=1:print_stacktrace=1')
        try:
            r=subprocess.run([game,'--content',c,'--data-dir',os.path.join(work,'data'),'--script',os.path.join(work,'s.json')],capture_output=True,timeout=240,env=env)
        except subprocess.TimeoutExpired:
            return job,'hang',''
        err=r.stderr.decode('utf-8','replace')
        if r.returncode<0 or 'ERROR: AddressSanitizer' in err or 'runtime error:' in err or 'unexpected error' in err:
            return job,'crash',err[-1500:]
        try:
            rep=json.loads(r.stdout.decode('utf-8'))
        except Exception:
            return job,'crash','no report: '+err[-800:]
        return job,('refused' if 'error' in rep else 'ran'),rep.get('error','')[:200]
    finally:
        shutil.rmtree(work,ignore_errors=True)

counts={}
with cf.ThreadPoolExecutor(workers) as pool:
    for n,(job,outcome,detail) in enumerate(pool.map(run,jobs)):
        counts[outcome]=counts.get(outcome,0)+1
        if n%100==99: print('progress',n+1,counts,flush=True)
        if outcome in ('crash','hang'):
            print(outcome.upper(), job[0], job[1], job[3], detail, flush=True)
print('outcomes', counts, flush=True)
